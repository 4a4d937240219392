// The AVX2 kernel: sixteen blocks per 256-bit register set. Built with -mavx2 and called only when
// the processor has AVX2.
#include "cipher/IdeaKernels.h"
#include "cipher/IdeaSimd.h"

#include <immintrin.h>

namespace veltrim::cipher {

namespace {

struct Avx2 {
    using Reg = __m256i;
    static constexpr std::size_t kBlocks = 16;

    static Reg broadcast(std::uint16_t v) { return _mm256_set1_epi16(static_cast<short>(v)); }
    static Reg add(Reg a, Reg b) { return _mm256_add_epi16(a, b); }
    static Reg sub(Reg a, Reg b) { return _mm256_sub_epi16(a, b); }
    static Reg bitXor(Reg a, Reg b) { return _mm256_xor_si256(a, b); }
    static Reg mullo(Reg a, Reg b) { return _mm256_mullo_epi16(a, b); }
    static Reg mulhiUnsigned(Reg a, Reg b) { return _mm256_mulhi_epu16(a, b); }
    // t + 1 where a > b as unsigned numbers: the saturated difference a - b, capped at 1.
    static Reg addOneWhereGreater(Reg t, Reg a, Reg b)
    {
        return _mm256_add_epi16(t, _mm256_min_epu16(_mm256_subs_epu16(a, b), broadcast(1)));
    }
    // `value` where x is 0; there the product is 0 as well, so an OR puts it in.
    static Reg replaceWhereZero(Reg product, Reg x, Reg value)
    {
        return _mm256_or_si256(product, _mm256_and_si256(_mm256_cmpeq_epi16(x, _mm256_setzero_si256()), value));
    }

    // Each 128-bit half is transposed as in the SSE2 kernel; the halves stay apart, which only
    // changes which lane holds which block.
    static void load(const std::uint8_t* p, Reg (&x)[4])
    {
        const Reg a = _mm256_loadu_si256(reinterpret_cast<const Reg*>(p));
        const Reg b = _mm256_loadu_si256(reinterpret_cast<const Reg*>(p + 32));
        const Reg c = _mm256_loadu_si256(reinterpret_cast<const Reg*>(p + 64));
        const Reg d = _mm256_loadu_si256(reinterpret_cast<const Reg*>(p + 96));
        const Reg t0 = _mm256_unpacklo_epi16(a, b), t1 = _mm256_unpackhi_epi16(a, b);
        const Reg t2 = _mm256_unpacklo_epi16(c, d), t3 = _mm256_unpackhi_epi16(c, d);
        const Reg u0 = _mm256_unpacklo_epi16(t0, t1), u1 = _mm256_unpackhi_epi16(t0, t1);
        const Reg u2 = _mm256_unpacklo_epi16(t2, t3), u3 = _mm256_unpackhi_epi16(t2, t3);
        x[0] = _mm256_unpacklo_epi64(u0, u2);
        x[1] = _mm256_unpackhi_epi64(u0, u2);
        x[2] = _mm256_unpacklo_epi64(u1, u3);
        x[3] = _mm256_unpackhi_epi64(u1, u3);
    }

    static void store(std::uint8_t* p, const Reg (&x)[4])
    {
        const Reg p0 = _mm256_unpacklo_epi16(x[0], x[1]), q0 = _mm256_unpacklo_epi16(x[2], x[3]);
        const Reg p1 = _mm256_unpackhi_epi16(x[0], x[1]), q1 = _mm256_unpackhi_epi16(x[2], x[3]);
        _mm256_storeu_si256(reinterpret_cast<Reg*>(p), _mm256_unpacklo_epi32(p0, q0));
        _mm256_storeu_si256(reinterpret_cast<Reg*>(p + 32), _mm256_unpackhi_epi32(p0, q0));
        _mm256_storeu_si256(reinterpret_cast<Reg*>(p + 64), _mm256_unpacklo_epi32(p1, q1));
        _mm256_storeu_si256(reinterpret_cast<Reg*>(p + 96), _mm256_unpackhi_epi32(p1, q1));
    }
};

} // namespace

std::size_t IdeaRunRoundsAvx2(std::uint8_t* data, std::size_t blockCount, const SubkeyTable& subkeys)
{
    return simd::runBlocks<Avx2>(data, blockCount, subkeys);
}

} // namespace veltrim::cipher
