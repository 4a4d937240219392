#include "cipher/Pipeline.h"

#include "cipher/IDEA.h"
#include "platform/BufferPool.h"

#include <algorithm>
#include <condition_variable>
#include <exception>
#include <limits>
#include <mutex>
#include <system_error>
#include <thread>

namespace veltrim::cipher {

namespace {

// One transfer's buffer; a batch reuses it for its next file.
class Buffer : public platform::PooledBuffer {
public:
    Buffer()
        : PooledBuffer(kPipeChunkSize)
    {
    }
};

// The order in which chunks are written: chunk k only after chunk k - 1, and none at or after the
// first chunk that failed. It also keeps the first exception either thread raised, since an exception
// that leaves a thread's function ends the process.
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
    // No chunk from `k` on is written; `error` is what the work on chunk k threw, if it threw.
    void stopAt(std::int64_t k, std::exception_ptr error = nullptr)
    {
        std::lock_guard lock(m_mutex);
        m_stopAt = std::min(m_stopAt, k);
        if (!m_error) {
            m_error = std::move(error);
        }
        m_changed.notify_all();
    }
    bool stopped()
    {
        std::lock_guard lock(m_mutex);
        return m_stopAt != std::numeric_limits<std::int64_t>::max();
    }
    // Raises on the calling thread what a worker raised; only once both have ended.
    void rethrowFailure()
    {
        if (m_error) {
            std::rethrow_exception(m_error);
        }
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::int64_t m_next = 0;
    std::int64_t m_stopAt = std::numeric_limits<std::int64_t>::max();
    std::exception_ptr m_error;
};

bool pipeSequentially(platform::Stream& dest, platform::Stream& source, std::int64_t count,
                      const BlocksTransform& transform)
{
    Buffer buffer;
    for (std::int64_t remaining = count; remaining > 0;) {
        const std::int64_t n = std::min(remaining, kPipeChunkSize);
        buffer.used(static_cast<std::size_t>(n));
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

bool PipeBlocks(platform::Stream& dest, platform::Stream& source, std::int64_t count, const BlocksTransform& transform)
{
    if (count <= kSequentialPipeLimit) {
        return pipeSequentially(dest, source, count, transform);
    }
    const std::int64_t readBase = source.SupportsPositionalAccess() ? source.Position() : -1;
    const std::int64_t writeBase = dest.SupportsPositionalAccess() ? dest.Position() : -1;
    if (readBase < 0 || writeBase < 0) {
        return pipeSequentially(dest, source, count, transform);
    }

    // Two threads take alternate chunks and carry each through reading, transforming and writing,
    // so that a chunk's bytes stay in the cache of the core that works on them; the writes still
    // happen in order.
    const std::int64_t chunks = (count + kPipeChunkSize - 1) / kPipeChunkSize;
    WriteTurns turns;
    std::thread other;
    const auto work = [&](std::int64_t first) {
        // The first chunk that must stay unwritten should this thread throw: a chunk whose write has
        // begun may be partly on disk already.
        std::int64_t unwritten = first;
        try {
            Buffer buffer;
            for (std::int64_t k = first; k < chunks; k += 2) {
                unwritten = k;
                const std::int64_t offset = k * kPipeChunkSize;
                const std::int64_t n = std::min(kPipeChunkSize, count - offset);
                buffer.used(static_cast<std::size_t>(n));
                if (source.ReadAt(buffer.data(), n, readBase + offset) != n) {
                    turns.stopAt(k);
                    return;
                }
                transform(buffer.data(), static_cast<std::size_t>(n) / kBlockSize);
                dest.WillWriteAt(buffer.data(), n, writeBase + offset);
                if (!turns.waitFor(k)) {
                    return;
                }
                unwritten = k + 1;
                if (dest.WriteAt(buffer.data(), n, writeBase + offset) != n) {
                    turns.stopAt(k + 1);
                    return;
                }
                turns.written(k);
            }
        } catch (...) {
            turns.stopAt(unwritten, std::current_exception());
        }
    };
    try {
        other = std::thread(work, 1);
    } catch (const std::system_error&) {
        // No second thread to be had (a process limit, no memory): nothing is read yet.
        return pipeSequentially(dest, source, count, transform);
    }
    work(0);
    other.join();
    turns.rethrowFailure();
    if (turns.stopped()) {
        return false;
    }
    source.Seek(readBase + count);
    dest.Seek(writeBase + count);
    return true;
}

} // namespace veltrim::cipher
