#include "cipher/Pipeline.h"

#include "cipher/IDEA.h"
#include "platform/BufferPool.h"
#include "platform/Workers.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <exception>
#include <limits>
#include <mutex>
#include <optional>
#include <thread>

namespace veltrim::cipher {

namespace {

// One transfer's buffer; a batch reuses it for its next file.
class Buffer : public platform::PooledBuffer {
public:
    explicit Buffer(std::size_t size = kPipeChunkSize)
        : PooledBuffer(size)
    {
    }
};

// How many workers carry a file's chunks at once. The writes into one file are taken one at a time
// (the inode's lock), and a chunk's reading and transform take longer than its write on ext4 (1 MiB
// written in 0.17 ms, read and transformed in about 0.23 ms on one core with AVX-512): with three,
// two prepare while one writes. 1 GiB on ext4 took 0.198 s on 3 workers against 0.255 s on 2, and
// into tmpfs 0.337 s on 2 or 3 and 0.367 s on 4, where more only compete for the memory's
// bandwidth (15 cores). Never more than the plain text that may be locked holds, nor than the
// workers the process has.
constexpr std::size_t kWorkersOfOneFile = 3;

std::size_t workersOfOneFile()
{
    const std::size_t lockable = std::max<std::size_t>(1, platform::PlainTextBudget() / kPipeChunkSize);
    return std::min({kWorkersOfOneFile, lockable, platform::WorkerCount()});
}

// The order in which chunks are written: chunk k only after chunk k - 1, and none at or after the
// first chunk that failed. It also keeps the first exception a worker raised, to raise it again on
// the calling thread.
class WriteTurns {
public:
    // Waits until chunk k may be written; false when the transfer stopped before it.
    bool waitFor(std::int64_t k)
    {
        // The chunks before are being written, each within a fraction of a millisecond: waiting
        // awake for them saves the wake-up, which the writes into the file would otherwise wait for
        // at every chunk. The wait is bounded, and then the worker sleeps.
        for (int spin = 0; spin < kAwakeWaits && m_nextAwake.load(std::memory_order_acquire) != k; ++spin) {
            pause();
        }
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [&] { return m_next == k || k >= m_stopAt; });
        return k < m_stopAt;
    }
    void written(std::int64_t k)
    {
        std::lock_guard lock(m_mutex);
        m_next = k + 1;
        m_nextAwake.store(k + 1, std::memory_order_release);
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
    bool stoppedBefore(std::int64_t k)
    {
        std::lock_guard lock(m_mutex);
        return k >= m_stopAt;
    }
    // Raises on the calling thread what a worker raised; only once all have ended.
    void rethrowFailure()
    {
        if (m_error) {
            std::rethrow_exception(m_error);
        }
    }

private:
    static void pause()
    {
#if defined(__x86_64__) || defined(__i386__)
        __builtin_ia32_pause();
#else
        std::this_thread::yield();
#endif
    }

    // Half a millisecond to a millisecond (a pause lasts 65 to 140 cycles), longer than the write of a
    // chunk into memory takes.
    static constexpr int kAwakeWaits = 20000;

    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::atomic<std::int64_t> m_nextAwake{0};
    std::int64_t m_next = 0;
    std::int64_t m_stopAt = std::numeric_limits<std::int64_t>::max();
    std::exception_ptr m_error;
};

bool pipeSequentially(platform::Stream& dest, platform::Stream& source, std::int64_t count,
                      const BlocksTransform& transform)
{
    Buffer buffer(SequentialBufferSize(count));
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

std::size_t SequentialBufferSize(std::int64_t count)
{
    return static_cast<std::size_t>(std::clamp<std::int64_t>(count, 1, kPipeChunkSize));
}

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

    // Each worker takes the next chunk and carries it through reading, transforming and writing, so
    // that a chunk's bytes stay in the cache of the core that works on them; the writes still happen
    // in order.
    const std::int64_t chunks = (count + kPipeChunkSize - 1) / kPipeChunkSize;
    const auto width =
        static_cast<std::size_t>(std::min<std::int64_t>(chunks, static_cast<std::int64_t>(workersOfOneFile())));
    WriteTurns turns;
    std::atomic<std::int64_t> next{0};
    platform::Spread(width, [&] {
        // The first chunk that must stay unwritten should this worker throw: a chunk whose write has
        // begun may be partly on disk already.
        std::int64_t unwritten = chunks;
        try {
            std::optional<Buffer> buffer; // a worker that finds no chunk left takes no buffer
            for (std::int64_t k = next++; k < chunks && !turns.stoppedBefore(k); k = next++) {
                unwritten = k;
                if (!buffer) {
                    buffer.emplace();
                }
                const std::int64_t offset = k * kPipeChunkSize;
                const std::int64_t n = std::min(kPipeChunkSize, count - offset);
                buffer->used(static_cast<std::size_t>(n));
                if (source.ReadAt(buffer->data(), n, readBase + offset) != n) {
                    turns.stopAt(k);
                    return;
                }
                transform(buffer->data(), static_cast<std::size_t>(n) / kBlockSize);
                dest.WillWriteAt(buffer->data(), n, writeBase + offset);
                if (!turns.waitFor(k)) {
                    return;
                }
                unwritten = k + 1;
                if (dest.WriteAt(buffer->data(), n, writeBase + offset) != n) {
                    turns.stopAt(k + 1);
                    return;
                }
                turns.written(k);
            }
        } catch (...) {
            turns.stopAt(unwritten, std::current_exception());
        }
    });
    turns.rethrowFailure();
    if (turns.stopped()) {
        return false;
    }
    source.Seek(readBase + count);
    dest.Seek(writeBase + count);
    return true;
}

} // namespace veltrim::cipher
