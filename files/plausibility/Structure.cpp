#include "files/plausibility/Structure.h"

#include "cipher/IDEA.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <unordered_set>

namespace veltrim::files::plausibility {

namespace {

constexpr std::array<std::size_t, 3> kPrefixBlocks{32, 256, 2048};
constexpr double kModelCount = 2 * (kPrefixBlocks.size() + 1);

// The natural logarithm of the gamma function for x > 0: moved up by its recurrence, then
// Stirling's series, which is exact to about 10^-12 from 8 on. (std::lgamma writes a global.)
double logGamma(double x)
{
    double shift = 0;
    for (; x < 8; x += 1) {
        shift -= std::log(x);
    }
    const double inverse = 1 / x;
    const double square = inverse * inverse;
    return shift + (x - 0.5) * std::log(x) - x + 0.918938533204672742 // log(2 pi) / 2
           + inverse * (1.0 / 12 - square * (1.0 / 360 - square * (1.0 / 1260 - square / 1680)));
}

// log2 of a (a + 1) ... (a + count - 1), given logGamma(a): most counts are small, and summed
// faster than through the gamma function.
double log2Rising(double a, double logGammaOfA, std::uint32_t count)
{
    if (count >= 32) {
        return (logGamma(a + count) - logGammaOfA) / std::log(2.0);
    }
    double sum = 0;
    for (std::uint32_t k = 0; k < count; ++k) {
        sum += std::log2(a + k);
    }
    return sum;
}

// log2 of the probability of bytes with these counts under adaptive frequencies that start from
// `prior` for every value (a Dirichlet mixture, for which the order of the bytes does not matter).
double log2Probability(const std::array<std::uint32_t, 256>& counts, std::uint32_t total, double prior)
{
    double sum = -log2Rising(256 * prior, logGamma(256 * prior), total);
    const double logGammaOfPrior = logGamma(prior);
    for (const std::uint32_t count : counts) {
        sum += log2Rising(prior, logGammaOfPrior, count);
    }
    return sum;
}

double savedBits(const std::array<std::uint32_t, 256>& counts, std::uint32_t total)
{
    return 8.0 * total + std::max(log2Probability(counts, total, 0.5), log2Probability(counts, total, 1.0 / 32));
}

} // namespace

Structure MeasureStructure(Bytes blocks)
{
    std::array<std::uint32_t, 256> counts{};
    std::uint32_t total = 0;
    double best = -HUGE_VAL;
    std::size_t distinct = 0;
    std::unordered_set<std::uint64_t> seen;
    seen.reserve(blocks.size() / cipher::kBlockSize);
    for (std::size_t offset = 0; offset < blocks.size(); offset += cipher::kBlockSize) {
        std::uint64_t block = 0;
        std::memcpy(&block, blocks.data() + offset, sizeof block);
        if (!seen.insert(block).second) {
            continue;
        }
        for (std::size_t i = 0; i < cipher::kBlockSize; ++i) {
            ++counts[at(blocks, offset + i)];
        }
        total += cipher::kBlockSize;
        if (std::find(kPrefixBlocks.begin(), kPrefixBlocks.end(), ++distinct) != kPrefixBlocks.end()) {
            best = std::max(best, savedBits(counts, total));
        }
    }
    return {std::max(best, savedBits(counts, total)) - std::log2(kModelCount), total < blocks.size(), distinct};
}

} // namespace veltrim::files::plausibility
