// Transfer buffers that a batch reuses from file to file instead of mapping, faulting in, clearing
// and unmapping a fresh megabyte for each of many small files.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>

namespace veltrim::platform {

// A page-aligned buffer (an unaligned one halves the kernel's copy speed) lent for one transfer. While a BufferReuse
// exists, it goes back to a small pool when dropped and serves the next transfer; otherwise it is cleared and freed at
// once, since it may have held a user's plain text. Either way only the bytes that held data are cleared.
// Its pages are kept out of crash dumps and swap (see ProtectSecretPages).
class PooledBuffer {
public:
    explicit PooledBuffer(std::size_t size);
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

} // namespace veltrim::platform
