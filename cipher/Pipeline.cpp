#include "cipher/Pipeline.h"

#include "cipher/IDEA.h"
#include "platform/AlignedBuffer.h"

#include <algorithm>
#include <condition_variable>
#include <limits>
#include <mutex>
#include <thread>

namespace veltrim::cipher {

namespace {

// One transfer's buffer.
class Buffer : public platform::AlignedBuffer {
public:
    Buffer()
        : AlignedBuffer(kPipeChunkSize)
    {
    }
};

// The order in which chunks are written: chunk k only after chunk k - 1, and none at or after the
// first chunk that failed.
class WriteTurns {
public:
    // Waits until chunk k may be written; false when the transfer stopped before it.
    bool waitFor(std::int64_t k)
    {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [&] { return m_next == k || k >= m_stopAt; });
        return k < m_stopAt;
    }
    void written(std::int64_t k)
    {
        std::lock_guard lock(m_mutex);
        m_next = k + 1;
        m_changed.notify_all();
    }
    // No chunk from `k` on is written.
    void stopAt(std::int64_t k)
    {
        std::lock_guard lock(m_mutex);
        m_stopAt = std::min(m_stopAt, k);
        m_changed.notify_all();
    }
    bool stopped()
    {
        std::lock_guard lock(m_mutex);
        return m_stopAt != std::numeric_limits<std::int64_t>::max();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::int64_t m_next = 0;
    std::int64_t m_stopAt = std::numeric_limits<std::int64_t>::max();
};

bool pipeSequentially(platform::Stream& dest, platform::Stream& source, std::int64_t count,
                      const BlocksTransform& transform)
{
    Buffer buffer;
    for (std::int64_t remaining = count; remaining > 0;) {
        const std::int64_t n = std::min(remaining, kPipeChunkSize);
        if (source.Read(buffer.data(), n) != n) {
            return false;
        }
        transform(buffer.data(), static_cast<std::size_t>(n) / kBlockSize);
        if (dest.Write(buffer.data(), n) != n) {
            return false;
        }
        remaining -= n;
    }
    return true;
}

} // namespace

bool PipeBlocks(platform::Stream& dest, platform::Stream& source, std::int64_t count,
                const BlocksTransform& transform)
{
    const std::int64_t readBase = source.SupportsPositionalAccess() ? source.Position() : -1;
    const std::int64_t writeBase = dest.SupportsPositionalAccess() ? dest.Position() : -1;
    if (count <= 2 * kPipeChunkSize || readBase < 0 || writeBase < 0) {
        return pipeSequentially(dest, source, count, transform);
    }

    // Two threads take alternate chunks and carry each through reading, transforming and writing,
    // so that a chunk's bytes stay in the cache of the core that works on them; the writes still
    // happen in order.
    const std::int64_t chunks = (count + kPipeChunkSize - 1) / kPipeChunkSize;
    WriteTurns turns;
    const auto work = [&](std::int64_t first) {
        Buffer buffer;
        for (std::int64_t k = first; k < chunks; k += 2) {
            const std::int64_t offset = k * kPipeChunkSize;
            const std::int64_t n = std::min(kPipeChunkSize, count - offset);
            if (source.ReadAt(buffer.data(), n, readBase + offset) != n) {
                turns.stopAt(k);
                return;
            }
            transform(buffer.data(), static_cast<std::size_t>(n) / kBlockSize);
            if (!turns.waitFor(k)) {
                return;
            }
            if (dest.WriteAt(buffer.data(), n, writeBase + offset) != n) {
                turns.stopAt(k + 1);
                return;
            }
            turns.written(k);
        }
    };
    std::thread other(work, 1);
    work(0);
    other.join();
    if (turns.stopped()) {
        return false;
    }
    source.Seek(readBase + count);
    dest.Seek(writeBase + count);
    return true;
}

} // namespace veltrim::cipher
