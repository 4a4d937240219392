// Moving a run of bytes from one stream to another through a block transformation, on the process's
// workers where both streams allow positional access.
#pragma once

#include "platform/Stream.h"

#include <cstddef>
#include <cstdint>
#include <functional>

namespace veltrim::cipher {

// Transforms `blockCount` 8-byte blocks in place.
using BlocksTransform = std::function<void(std::uint8_t* data, std::size_t blockCount)>;

// Size of one transfer: page-aligned, a multiple of the block size.
inline constexpr std::int64_t kPipeChunkSize = 1 << 20;

// Runs of at most this many bytes are moved on the calling thread alone.
inline constexpr std::int64_t kSequentialPipeLimit = 2 * kPipeChunkSize;

// The buffer a run of `count` bytes moved on the calling thread takes: no more than its bytes need.
std::size_t SequentialBufferSize(std::int64_t count);

// Reads `count` bytes from source, transforms every whole 8-byte block (the last count mod 8 bytes
// pass unchanged) and writes the result to dest, in order. Returns false at the first short read or
// short write; everything before the failing chunk has then been written, nothing after it. The
// memory used does not depend on count: one chunk for each of the (at most three) workers that carry it. Buffers are
// cleared (see platform::PooledBuffer) before they are freed. An exception from a stream or the transform stops the
// transfer in the same way and is raised again here, on the calling thread, once no other thread works on the streams
// any more.
bool PipeBlocks(platform::Stream& dest, platform::Stream& source, std::int64_t count, const BlocksTransform& transform);

} // namespace veltrim::cipher
