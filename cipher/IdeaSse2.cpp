// The SSE2 kernel: eight blocks per 128-bit register set.
#include "cipher/IdeaKernels.h"
#include "cipher/IdeaSimd.h"

#include <emmintrin.h>

namespace veltrim::cipher {

namespace {

struct Sse2 {
    using Reg = __m128i;
    static constexpr std::size_t kBlocks = 8;

    static Reg broadcast(std::uint16_t v) { return _mm_set1_epi16(static_cast<short>(v)); }
    static Reg add(Reg a, Reg b) { return _mm_add_epi16(a, b); }
    static Reg sub(Reg a, Reg b) { return _mm_sub_epi16(a, b); }
    static Reg bitXor(Reg a, Reg b) { return _mm_xor_si128(a, b); }
    static Reg mullo(Reg a, Reg b) { return _mm_mullo_epi16(a, b); }
    static Reg mulhiUnsigned(Reg a, Reg b) { return _mm_mulhi_epu16(a, b); }
    // t + 1 where a > b as unsigned numbers: a - b saturates to 0 exactly where a <= b.
    static Reg addOneWhereGreater(Reg t, Reg a, Reg b)
    {
        const Reg notGreater = _mm_cmpeq_epi16(_mm_subs_epu16(a, b), _mm_setzero_si128());
        return _mm_add_epi16(t, _mm_add_epi16(notGreater, broadcast(1)));
    }
    // `value` where x is 0; there the product is 0 as well, so an OR puts it in.
    static Reg replaceWhereZero(Reg product, Reg x, Reg value)
    {
        return _mm_or_si128(product, _mm_and_si128(_mm_cmpeq_epi16(x, _mm_setzero_si128()), value));
    }

    // Four registers of two blocks each become one register per word: X1 of all eight blocks, ...
    static void load(const std::uint8_t* p, Reg (&x)[4])
    {
        const Reg a = _mm_loadu_si128(reinterpret_cast<const Reg*>(p));
        const Reg b = _mm_loadu_si128(reinterpret_cast<const Reg*>(p + 16));
        const Reg c = _mm_loadu_si128(reinterpret_cast<const Reg*>(p + 32));
        const Reg d = _mm_loadu_si128(reinterpret_cast<const Reg*>(p + 48));
        const Reg t0 = _mm_unpacklo_epi16(a, b), t1 = _mm_unpackhi_epi16(a, b);
        const Reg t2 = _mm_unpacklo_epi16(c, d), t3 = _mm_unpackhi_epi16(c, d);
        const Reg u0 = _mm_unpacklo_epi16(t0, t1), u1 = _mm_unpackhi_epi16(t0, t1);
        const Reg u2 = _mm_unpacklo_epi16(t2, t3), u3 = _mm_unpackhi_epi16(t2, t3);
        x[0] = _mm_unpacklo_epi64(u0, u2);
        x[1] = _mm_unpackhi_epi64(u0, u2);
        x[2] = _mm_unpacklo_epi64(u1, u3);
        x[3] = _mm_unpackhi_epi64(u1, u3);
    }

    // The inverse of load.
    static void store(std::uint8_t* p, const Reg (&x)[4])
    {
        const Reg p0 = _mm_unpacklo_epi16(x[0], x[1]), q0 = _mm_unpacklo_epi16(x[2], x[3]);
        const Reg p1 = _mm_unpackhi_epi16(x[0], x[1]), q1 = _mm_unpackhi_epi16(x[2], x[3]);
        _mm_storeu_si128(reinterpret_cast<Reg*>(p), _mm_unpacklo_epi32(p0, q0));
        _mm_storeu_si128(reinterpret_cast<Reg*>(p + 16), _mm_unpackhi_epi32(p0, q0));
        _mm_storeu_si128(reinterpret_cast<Reg*>(p + 32), _mm_unpacklo_epi32(p1, q1));
        _mm_storeu_si128(reinterpret_cast<Reg*>(p + 48), _mm_unpackhi_epi32(p1, q1));
    }
};

} // namespace

std::size_t IdeaRunRoundsSse2(std::uint8_t* data, std::size_t blockCount, const SubkeyTable& subkeys)
{
    return simd::runBlocks<Sse2>(data, blockCount, subkeys);
}

} // namespace veltrim::cipher
