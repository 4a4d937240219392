// The IDEA rounds on many blocks at once, for any vector of 16-bit lanes. Each register holds the
// same word (X1, X2, X3 or X4) of one block per lane, so the rounds work lane by lane exactly as the
// scalar reference does on one block. Included only by the kernel sources, each built for its own
// instruction set.
#pragma once

#include "cipher/IDEA.h"
#include "platform/SecureZero.h"

#include <cstddef>
#include <cstdint>

namespace veltrim::cipher::simd {
namespace {

// The subkeys broadcast to every lane, with 1 - K beside each for the multiplication's zero case.
// They wipe themselves when they go: the clearing of the stack after a call (runBlocks) reaches them
// only where they lay on the thread's stack, and AddressSanitizer moves the frames of functions with
// arrays to a stack of its own, which keeps a frame's bytes after it returns.
template <class V>
struct Subkeys {
    typename V::Reg key[kSubkeyCount];
    typename V::Reg oneMinusKey[kSubkeyCount];
    std::uint16_t scalar[kSubkeyCount];

    explicit Subkeys(const SubkeyTable& table)
    {
        for (std::size_t i = 0; i < kSubkeyCount; ++i) {
            scalar[i] = table[i];
            key[i] = V::broadcast(table[i]);
            oneMinusKey[i] = V::broadcast(static_cast<std::uint16_t>(1 - table[i]));
        }
    }
    ~Subkeys() { platform::SecureZero(this, sizeof *this); }
    Subkeys(const Subkeys&) = delete;
    Subkeys& operator=(const Subkeys&) = delete;
};

// x * K modulo 65537 in every lane, 0 standing for 65536.
//   K = 0:  the product is -x = 1 - x (mod 65537, in 16 bits).
//   x = 0:  the product is -K = 1 - K.
//   else:   p = hi * 65536 + lo = lo - hi (mod 65537), plus 65537 when hi > lo, which in 16 bits
//           is adding 1.
// The branch looks at the subkey only, never at the data.
template <class V>
inline typename V::Reg mul(typename V::Reg x, const Subkeys<V>& k, std::size_t i)
{
    if (k.scalar[i] == 0) {
        return V::sub(V::broadcast(1), x);
    }
    const auto lo = V::mullo(x, k.key[i]);
    const auto hi = V::mulhiUnsigned(x, k.key[i]);
    const auto product = V::addOneWhereGreater(V::sub(lo, hi), hi, lo);
    return V::replaceWhereZero(product, x, k.oneMinusKey[i]);
}

// Eight rounds and the output transformation over `Groups` independent register sets, interleaved
// so that one set's multiplications overlap another's.
template <class V, int Groups>
inline void rounds(typename V::Reg (&x)[Groups][4], const Subkeys<V>& k)
{
    for (std::size_t round = 0; round < 8; ++round) {
        const std::size_t at = 6 * round;
        for (int g = 0; g < Groups; ++g) {
            auto& [x1, x2, x3, x4] = x[g];
            x1 = mul(x1, k, at);
            x2 = V::add(x2, k.key[at + 1]);
            x3 = V::add(x3, k.key[at + 2]);
            x4 = mul(x4, k, at + 3);
            auto s = mul(V::bitXor(x1, x3), k, at + 4);
            const auto t = mul(V::add(V::bitXor(x2, x4), s), k, at + 5);
            s = V::add(s, t);
            x1 = V::bitXor(x1, t);
            x4 = V::bitXor(x4, s);
            const auto newX2 = V::bitXor(x3, t);
            x3 = V::bitXor(x2, s);
            x2 = newX2;
        }
    }
    for (int g = 0; g < Groups; ++g) {
        auto& [x1, x2, x3, x4] = x[g];
        const auto y2 = V::add(x3, k.key[49]);
        const auto y3 = V::add(x2, k.key[50]);
        x1 = mul(x1, k, 48);
        x2 = y2;
        x3 = y3;
        x4 = mul(x4, k, 51);
    }
}

// Runs the rounds over whole groups of V::kBlocks blocks, kInterleave groups at a time where it can;
// returns how many blocks it did. Four groups keep the multiplier busy while each waits on its
// latency (measured: about 50% faster than two with AVX2, more gave nothing steady).
constexpr int kInterleave = 4;

template <class V>
[[gnu::noinline]] std::size_t runGroups(std::uint8_t* data, std::size_t blockCount, const SubkeyTable& table)
{
    const Subkeys<V> k(table);
    constexpr std::size_t group = V::kBlocks * kBlockSize;
    std::size_t done = 0;
    for (; done + kInterleave * V::kBlocks <= blockCount; done += kInterleave * V::kBlocks) {
        std::uint8_t* at = data + done * kBlockSize;
        typename V::Reg x[kInterleave][4];
        for (int g = 0; g < kInterleave; ++g) {
            V::load(at + g * group, x[g]);
        }
        rounds<V, kInterleave>(x, k);
        for (int g = 0; g < kInterleave; ++g) {
            V::store(at + g * group, x[g]);
        }
    }
    for (; done + V::kBlocks <= blockCount; done += V::kBlocks) {
        std::uint8_t* at = data + done * kBlockSize;
        typename V::Reg x[1][4];
        V::load(at, x[0]);
        rounds<V, 1>(x, k);
        V::store(at, x[0]);
    }
    return done;
}

// Zeroes `Bytes` of the stack below the caller.
template <std::size_t Bytes>
[[gnu::noinline]] void clearStack()
{
    std::uint8_t area[Bytes];
    platform::SecureZero(area, sizeof area);
}

// runGroups, then a clearing of the stack where it ran: its frame held the broadcast subkeys, the
// registers' spills and blocks of the data, none of which the key's own clearing reaches. The
// cleared area is larger than that frame even in unoptimised builds.
template <class V>
inline std::size_t runBlocks(std::uint8_t* data, std::size_t blockCount, const SubkeyTable& table)
{
    const std::size_t done = runGroups<V>(data, blockCount, table);
    clearStack<sizeof(Subkeys<V>) + 4096>();
    return done;
}

} // namespace
} // namespace veltrim::cipher::simd
