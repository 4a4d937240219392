#include "cipher/Pipeline.h"

#include "cipher/IDEA.h"
#include "platform/SecureZero.h"

#include <algorithm>
#include <optional>
#include <array>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <memory>
#include <mutex>
#include <new>
#include <thread>

namespace veltrim::cipher {

namespace {

constexpr std::size_t kPageSize = 4096;
// Enough buffers in flight that neither thread waits for the other in the steady state.
constexpr std::size_t kBufferCount = 4;

// A page-aligned buffer (unaligned ones halve the kernel's copy speed), cleared when freed: it held
// plain text.
class Buffer {
public:
    Buffer()
        : m_data(static_cast<std::uint8_t*>(std::aligned_alloc(kPageSize, kPipeChunkSize)))
    {
        if (m_data == nullptr) {
            throw std::bad_alloc();
        }
    }
    ~Buffer()
    {
        platform::SecureZero(m_data, kPipeChunkSize);
        std::free(m_data);
    }
    Buffer(const Buffer&) = delete;
    Buffer& operator=(const Buffer&) = delete;

    std::uint8_t* data() const { return m_data; }

private:
    std::uint8_t* m_data;
};

// A chunk read and half transformed, waiting for the writing thread.
struct Chunk {
    std::size_t buffer;
    std::int64_t size;
    std::size_t blocksDone;
};

// Hands chunks from the reading thread to the writing thread and buffers back.
class Handover {
public:
    Handover()
    {
        for (std::size_t i = 0; i < kBufferCount; ++i) {
            m_free.push_back(i);
        }
    }

    // The reader's next free buffer; nothing when the writer has stopped.
    std::optional<std::size_t> takeFree()
    {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [&] { return !m_free.empty() || m_writerStopped; });
        if (m_writerStopped) {
            return std::nullopt;
        }
        const std::size_t buffer = m_free.front();
        m_free.pop_front();
        return buffer;
    }
    void putFull(const Chunk& chunk) { push(m_full, chunk); }
    void finish()
    {
        std::lock_guard lock(m_mutex);
        m_readerFinished = true;
        m_changed.notify_all();
    }

    // The writer's next chunk; nothing when the reader has finished and every chunk is written.
    std::optional<Chunk> takeFull()
    {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [&] { return !m_full.empty() || m_readerFinished; });
        if (m_full.empty()) {
            return std::nullopt;
        }
        const Chunk chunk = m_full.front();
        m_full.pop_front();
        return chunk;
    }
    void putFree(std::size_t buffer) { push(m_free, buffer); }
    // How many chunks wait for the writer.
    std::size_t pending()
    {
        std::lock_guard lock(m_mutex);
        return m_full.size();
    }
    void stopWriter()
    {
        std::lock_guard lock(m_mutex);
        m_writerStopped = true;
        m_changed.notify_all();
    }

private:
    template <typename T>
    void push(std::deque<T>& queue, const T& item)
    {
        std::lock_guard lock(m_mutex);
        queue.push_back(item);
        m_changed.notify_all();
    }

    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<std::size_t> m_free;
    std::deque<Chunk> m_full;
    bool m_readerFinished = false;
    bool m_writerStopped = false;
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
    if (count <= 2 * kPipeChunkSize) {
        return pipeSequentially(dest, source, count, transform);
    }

    // The reading thread reads a chunk and transforms all or the first part of it; the writing thread
    // transforms what is left and writes it.
    std::array<Buffer, kBufferCount> buffers;
    Handover handover;
    bool writeFailed = false;
    std::thread writer([&] {
        while (const auto chunk = handover.takeFull()) {
            std::uint8_t* data = buffers[chunk->buffer].data();
            const std::size_t blocks = static_cast<std::size_t>(chunk->size) / kBlockSize;
            transform(data + chunk->blocksDone * kBlockSize, blocks - chunk->blocksDone);
            if (dest.Write(data, chunk->size) != chunk->size) {
                writeFailed = true;
                handover.stopWriter();
                return;
            }
            handover.putFree(chunk->buffer);
        }
    });

    bool readFailed = false;
    for (std::int64_t remaining = count; remaining > 0;) {
        const auto buffer = handover.takeFree();
        if (!buffer) {
            break; // the writer has failed
        }
        const std::int64_t n = std::min(remaining, kPipeChunkSize);
        std::uint8_t* data = buffers[*buffer].data();
        if (source.Read(data, n) != n) {
            readFailed = true;
            break;
        }
        // Writing costs more than reading: while chunks wait for the writer, the reader transforms
        // whole chunks; when the writer is idle, it leaves the second half to it.
        const std::size_t blocks = static_cast<std::size_t>(n) / kBlockSize;
        const std::size_t mine = handover.pending() > 0 ? blocks : blocks / 2;
        transform(data, mine);
        handover.putFull({*buffer, n, mine});
        remaining -= n;
    }
    handover.finish();
    writer.join();
    return !readFailed && !writeFailed;
}

} // namespace veltrim::cipher
