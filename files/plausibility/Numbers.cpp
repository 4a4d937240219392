/*
 * Reads each full block as a little-endian double and accepts the blocks when saneDouble passes
 * them all and enough of them differ; the first bad one ends the search.
 */
#include "files/plausibility/Numbers.h"

#include "cipher/IDEA.h"

#include <cstdint>
#include <unordered_set>

namespace veltrim::files::plausibility {

namespace {

constexpr std::size_t kNumberBlocks = 8;

bool saneDouble(std::uint64_t bits)
{
    const auto exponent = static_cast<int>((bits >> 52) & 0x7FF);
    // The shift drops the sign, so -0 counts as zero. Biased exponents 959 to 1087 pass;
    // subnormals, infinities and NaN fall outside.
    return (bits << 1) == 0 || (exponent >= 1023 - 64 && exponent <= 1023 + 64);
}

} // namespace

bool HoldsNumbers(Bytes blocks)
{
    std::unordered_set<std::uint64_t> distinct;
    for (std::size_t offset = 0; offset + cipher::kBlockSize <= blocks.size(); offset += cipher::kBlockSize) {
        std::uint64_t block = 0;
        for (std::size_t i = 0; i < cipher::kBlockSize; ++i) {
            block |= std::uint64_t{at(blocks, offset + i)} << (8 * i);
        }
        if (!saneDouble(block)) {
            return false;
        }
        distinct.insert(block);
    }
    // Too few blocks, or none, give false.
    return distinct.size() >= kNumberBlocks;
}

} // namespace veltrim::files::plausibility
