// The AVX-512 kernel: thirty-two blocks per 512-bit register set. Built with -mavx512f -mavx512bw
// and called only when the processor has both.
#include "cipher/IdeaKernels.h"
#include "cipher/IdeaSimd.h"

#include <immintrin.h>

namespace veltrim::cipher {

namespace {

// The policy type for simd::runBlocks. The 16-bit lane operations, including the two mask
// comparisons, come from AVX-512BW; the loads, stores and XOR need only AVX-512F.
struct Avx512 {
    using Reg = __m512i;
    // Four 64-byte registers hold 256 bytes, that is 32 blocks of 8. load and store touch exactly
    // that much, so this count must match them.
    static constexpr std::size_t kBlocks = 32;

    static Reg broadcast(std::uint16_t v) { return _mm512_set1_epi16(static_cast<short>(v)); }
    static Reg add(Reg a, Reg b) { return _mm512_add_epi16(a, b); }
    static Reg sub(Reg a, Reg b) { return _mm512_sub_epi16(a, b); }
    static Reg bitXor(Reg a, Reg b) { return _mm512_xor_si512(a, b); }
    static Reg mullo(Reg a, Reg b) { return _mm512_mullo_epi16(a, b); }
    static Reg mulhiUnsigned(Reg a, Reg b) { return _mm512_mulhi_epu16(a, b); }
    // t + 1 where a > b as unsigned numbers, with a mask register doing the selection.
    static Reg addOneWhereGreater(Reg t, Reg a, Reg b)
    {
        // Lanes outside the mask keep t. For x = 2 and K = 32768 the product has hi = 1 and lo =
        // 0; t = lo - hi = 65535 becomes 0, which stands for 65536.
        return _mm512_mask_add_epi16(t, _mm512_cmpgt_epu16_mask(a, b), t, broadcast(1));
    }
    static Reg replaceWhereZero(Reg product, Reg x, Reg value)
    {
        // The mask replaces the lane outright, whatever product held there. With x = 0 and K = 5
        // the lane gets 1 - 5 = 65532, which is 65536 * 5 modulo 65537.
        return _mm512_mask_mov_epi16(product, _mm512_cmpeq_epi16_mask(x, _mm512_setzero_si512()), value);
    }

    // Each 128-bit quarter is transposed as in the SSE2 kernel.
    static void load(const std::uint8_t* p, Reg (&x)[4])
    {
        // The four loads take blocks 0-7, 8-15, 16-23 and 24-31. Unpacking never crosses a
        // quarter, so the lowest quarter of x[0] ends up with X1 of blocks 0, 1, 8, 9, 16, 17, 24
        // and 25.
        const Reg a = _mm512_loadu_si512(p);
        const Reg b = _mm512_loadu_si512(p + 64);
        const Reg c = _mm512_loadu_si512(p + 128);
        const Reg d = _mm512_loadu_si512(p + 192);
        const Reg t0 = _mm512_unpacklo_epi16(a, b), t1 = _mm512_unpackhi_epi16(a, b);
        const Reg t2 = _mm512_unpacklo_epi16(c, d), t3 = _mm512_unpackhi_epi16(c, d);
        const Reg u0 = _mm512_unpacklo_epi16(t0, t1), u1 = _mm512_unpackhi_epi16(t0, t1);
        const Reg u2 = _mm512_unpacklo_epi16(t2, t3), u3 = _mm512_unpackhi_epi16(t2, t3);
        x[0] = _mm512_unpacklo_epi64(u0, u2);
        x[1] = _mm512_unpackhi_epi64(u0, u2);
        x[2] = _mm512_unpacklo_epi64(u1, u3);
        x[3] = _mm512_unpackhi_epi64(u1, u3);
    }

    // Undoes load's lane order: the low quarter of p0 and q0 covers blocks 0, 1, 8 and 9, so the
    // low unpack yields 0 and 1 for p and the high one 8 and 9 for p + 64.
    static void store(std::uint8_t* p, const Reg (&x)[4])
    {
        const Reg p0 = _mm512_unpacklo_epi16(x[0], x[1]), q0 = _mm512_unpacklo_epi16(x[2], x[3]);
        const Reg p1 = _mm512_unpackhi_epi16(x[0], x[1]), q1 = _mm512_unpackhi_epi16(x[2], x[3]);
        _mm512_storeu_si512(p, _mm512_unpacklo_epi32(p0, q0));
        _mm512_storeu_si512(p + 64, _mm512_unpackhi_epi32(p0, q0));
        _mm512_storeu_si512(p + 128, _mm512_unpacklo_epi32(p1, q1));
        _mm512_storeu_si512(p + 192, _mm512_unpackhi_epi32(p1, q1));
    }
};

} // namespace

std::size_t IdeaRunRoundsAvx512(std::uint8_t* data, std::size_t blockCount, const SubkeyTable& subkeys)
{
    // For 200 blocks this does 128 interleaved, then two groups of 32, and returns 192. Below 32
    // it returns 0 and leaves data untouched.
    return simd::runBlocks<Avx512>(data, blockCount, subkeys);
}

} // namespace veltrim::cipher
