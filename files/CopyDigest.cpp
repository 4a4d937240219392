#include "files/CopyDigest.h"

#include <algorithm>
#include <cstring>

namespace veltrim::files {

namespace {

constexpr std::uint64_t kOdd1 = 0x9e3779b97f4a7c15ull;
constexpr std::uint64_t kOdd2 = 0xc2b2ae3d27d4eb4full;
constexpr std::uint64_t kOdd3 = 0x165667b19e3779f9ull;

std::uint64_t mixed(std::uint64_t x) noexcept
{
    x ^= x >> 33;
    x *= kOdd2;
    x ^= x >> 29;
    x *= kOdd3;
    x ^= x >> 32;
    return x;
}

// Four independent lanes, so that the multiplications overlap: several gigabytes a second, well
// beyond what a storage delivers.
std::uint64_t blockHash(const std::uint8_t* data, std::int64_t size, std::int64_t index) noexcept
{
    std::uint64_t lanes[4] = {kOdd1, kOdd2, kOdd3, kOdd1 ^ static_cast<std::uint64_t>(size)};
    std::int64_t at = 0;
    for (; at + 32 <= size; at += 32) {
        for (int lane = 0; lane < 4; ++lane) {
            std::uint64_t word = 0;
            std::memcpy(&word, data + at + 8 * lane, 8);
            lanes[lane] = (lanes[lane] ^ word) * kOdd1;
            lanes[lane] ^= lanes[lane] >> 29;
        }
    }
    std::uint64_t tail = 0;
    std::memcpy(&tail, data + at, static_cast<std::size_t>(std::min<std::int64_t>(size - at, 8)));
    lanes[0] ^= tail;
    for (at += 8; at < size; at += 8) {
        std::uint64_t word = 0;
        std::memcpy(&word, data + at, static_cast<std::size_t>(std::min<std::int64_t>(size - at, 8)));
        lanes[1] = (lanes[1] ^ word) * kOdd2;
    }
    std::uint64_t h = static_cast<std::uint64_t>(index) * kOdd3;
    for (const std::uint64_t lane : lanes) {
        h = mixed(h ^ lane);
    }
    return h;
}

} // namespace

void CopyDigest::Add(const std::uint8_t* data, std::int64_t size, std::int64_t offset) noexcept
{
    if (size <= 0) {
        return;
    }
    if (offset % kBlockSize != 0) {
        m_unaligned = true;
        return;
    }
    std::uint64_t sum = 0;
    for (std::int64_t at = 0; at < size; at += kBlockSize) {
        sum += blockHash(data + at, std::min(kBlockSize, size - at), (offset + at) / kBlockSize);
    }
    m_sum += sum;
}

} // namespace veltrim::files
