// Transfer buffers that a batch reuses from file to file instead of mapping, faulting in, clearing
// and unmapping a fresh megabyte for each of many small files.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>

namespace veltrim::platform {

// What a buffer is for: plain text and what is read or written beside it is kept out of crash dumps
// and swap; a wipe's random pattern and an encrypted copy read back need not be.
enum class Holds { Secrets, NothingSecret };

// A page-aligned buffer (an unaligned one halves the kernel's copy speed) of at least `size` bytes, lent
// for one transfer. While a BufferReuse exists, it goes back to a small pool when dropped and serves the next
// transfer; otherwise it is cleared and freed at once, since it may have held a user's plain text. Either way
// only the bytes that held data are cleared. The pages of one that holds secrets are kept out of crash dumps
// and swap (see ProtectSecretPages).
class PooledBuffer {
public:
    explicit PooledBuffer(std::size_t size, Holds holds = Holds::Secrets);
    ~PooledBuffer();
    PooledBuffer(const PooledBuffer&) = delete;
    PooledBuffer& operator=(const PooledBuffer&) = delete;

    std::uint8_t* data() const { return m_data; }
    std::size_t size() const { return m_size; }
    // Records that the first `bytes` bytes have held data.
    void used(std::size_t bytes) { m_used = std::max(m_used, bytes); }

private:
    std::uint8_t* m_data = nullptr;
    std::size_t m_size = 0;
    std::size_t m_used = 0;
    bool m_protected = true;
};

// Keeps dropped buffers for reuse while it exists (the span of a batch). When the last one ends, the
// kept buffers are cleared, as far as they held data, and freed.
class BufferReuse {
public:
    BufferReuse();
    ~BufferReuse();
    BufferReuse(const BufferReuse&) = delete;
    BufferReuse& operator=(const BufferReuse&) = delete;
};

// How many bytes of plain text the buffers of the files worked on at once may hold: what the process
// may lock (see LockableBytes) less what its keys and passwords take, so that more workers never
// push plain text into swap. Never less than two chunks of a transfer, what two threads always held;
// where the lock limit is below that, the pages beyond it are used unlocked.
std::size_t PlainTextBudget();

} // namespace veltrim::platform
