#include "files/plausibility/Structure.h"

#include "cipher/IDEA.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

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

constexpr std::uint32_t kSummed = 32;

// log2 of a (a + 1) ... (a + count - 1) for every count below kSummed, each summed term by term.
std::array<double, kSummed> risingSums(double a)
{
    std::array<double, kSummed> sums{};
    for (std::uint32_t count = 1; count < kSummed; ++count) {
        sums[count] = sums[count - 1] + std::log2(a + (count - 1));
    }
    return sums;
}

// log2 of a (a + 1) ... (a + count - 1), given logGamma(a) and the sums of the small counts, which
// are most counts: a decryption judged costs 512 of them for every prefix measured.
double log2Rising(double a, double logGammaOfA, const std::array<double, kSummed>& small, std::uint32_t count)
{
    if (count >= kSummed) {
        return (logGamma(a + count) - logGammaOfA) / std::log(2.0);
    }
    return small[count];
}

// log2 of the probability of bytes with these counts under adaptive frequencies that start from
// `prior` for every value (a Dirichlet mixture, for which the order of the bytes does not matter).
template <int kPriorShift> // the prior is 2^-kPriorShift
double log2Probability(const std::array<std::uint32_t, 256>& counts, std::uint32_t total)
{
    constexpr double prior = 1.0 / (1 << kPriorShift);
    static const std::array<double, kSummed> small = risingSums(prior);
    static const std::array<double, kSummed> smallOfAll = risingSums(256 * prior);
    double sum = -log2Rising(256 * prior, logGamma(256 * prior), smallOfAll, total);
    const double logGammaOfPrior = logGamma(prior);
    for (const std::uint32_t count : counts) {
        sum += log2Rising(prior, logGammaOfPrior, small, count);
    }
    return sum;
}

double savedBits(const std::array<std::uint32_t, 256>& counts, std::uint32_t total)
{
    return 8.0 * total + std::max(log2Probability<1>(counts, total), log2Probability<5>(counts, total));
}

// The distinct blocks seen so far, by open addressing in a table at least twice as large as the blocks
// to come: one allocation for all of them, where a node-based set would make one for each.
class BlockSet {
public:
    explicit BlockSet(std::size_t most)
        : m_bits(std::bit_width(std::max<std::size_t>(16, 2 * most) - 1))
        , m_slots(std::size_t{1} << m_bits)
    {
    }

    // Whether the block was not there yet.
    bool insert(std::uint64_t block)
    {
        const std::size_t mask = m_slots.size() - 1;
        for (std::size_t at = (block * 0x9E3779B97F4A7C15u) >> (64 - m_bits);; at = (at + 1) & mask) {
            Slot& slot = m_slots[at];
            if (!slot.used) {
                slot = {block, true};
                return true;
            }
            if (slot.block == block) {
                return false;
            }
        }
    }

private:
    struct Slot {
        std::uint64_t block = 0;
        bool used = false;
    };
    int m_bits;
    std::vector<Slot> m_slots;
};

} // namespace

Structure MeasureStructure(Bytes blocks)
{
    std::array<std::uint32_t, 256> counts{};
    std::uint32_t total = 0;
    double best = -HUGE_VAL;
    std::size_t distinct = 0;
    BlockSet seen(blocks.size() / cipher::kBlockSize);
    for (std::size_t offset = 0; offset < blocks.size(); offset += cipher::kBlockSize) {
        std::uint64_t block = 0;
        std::memcpy(&block, blocks.data() + offset, sizeof block);
        if (!seen.insert(block)) {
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
