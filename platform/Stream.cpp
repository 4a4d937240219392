/*
 * Copies between streams through one pooled buffer, throwing at the first transfer that falls
 * short.
 */
#include "platform/Stream.h"

#include "platform/BufferPool.h"

#include <algorithm>

namespace veltrim::platform {

void Stream::CopyFrom(Stream& source, std::int64_t count)
{
    if (count < 0) {
        throw StreamError("negative byte count");
    }
    if (count == 0) {
        if (source.Seek(0) != 0) {
            throw StreamError("cannot rewind the source");
        }
        // An empty source leaves count at 0, and the loop below does not run.
        count = source.Size();
        if (count < 0) {
            throw StreamError("cannot measure the source");
        }
    }

    constexpr std::int64_t kChunk = 1 << 20;
    PooledBuffer buffer(static_cast<std::size_t>(std::min(count, kChunk)));

    while (count > 0) {
        // 2,500,000 bytes go as two chunks of 1,048,576 and a last one of 402,848.
        const std::int64_t n = std::min(count, kChunk);
        buffer.used(static_cast<std::size_t>(n));
        if (source.Read(buffer.data(), n) != n) {
            throw StreamError("short read");
        }
        if (Write(buffer.data(), n) != n) {
            throw StreamError("short write");
        }
        count -= n;
    }
}

} // namespace veltrim::platform
