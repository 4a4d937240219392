#include "files/CopyDigest.h"

#include <algorithm>
#include <cstring>
#include <initializer_list>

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

// Four independent lanes, so that the multiplications overlap: a few instructions for 32 bytes,
// several gigabytes a second, beyond what a storage delivers.
std::uint64_t word(const std::uint8_t* at) noexcept
{
    std::uint64_t value = 0;
    std::memcpy(&value, at, sizeof value);
    return value;
}

std::uint64_t blockHash(const std::uint8_t* data, std::int64_t size, std::int64_t index) noexcept
{
    // Each step is a bijection of its lane, so a changed word changes the lane for good; the final
    // mixing spreads it.
    std::uint64_t a = kOdd1, b = kOdd2, c = kOdd3, d = kOdd1 ^ static_cast<std::uint64_t>(size);
    std::int64_t at = 0;
    for (; at + 32 <= size; at += 32) {
        a = (a ^ word(data + at)) * kOdd1;
        b = (b ^ word(data + at + 8)) * kOdd1;
        c = (c ^ word(data + at + 16)) * kOdd1;
        d = (d ^ word(data + at + 24)) * kOdd1;
    }
    for (; at < size; at += 8) {
        std::uint64_t tail = 0;
        std::memcpy(&tail, data + at, static_cast<std::size_t>(std::min<std::int64_t>(size - at, 8)));
        a = (a ^ tail) * kOdd2;
    }
    std::uint64_t h = static_cast<std::uint64_t>(index) * kOdd3;
    for (const std::uint64_t lane : {a, b, c, d}) {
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
