#include "cipher/IDEA.h"

#include "cipher/IdeaKernels.h"

#include "platform/SecureZero.h"

#include <bit>

namespace veltrim::cipher {

namespace {

// The only place that knows the byte order: every 16-bit word of key and data is stored least
// significant byte first (the published cipher uses the opposite order).
std::uint16_t loadWord(const std::uint8_t* bytes)
{
    return static_cast<std::uint16_t>(bytes[0] | (bytes[1] << 8));
}

void storeWord(std::uint8_t* bytes, std::uint16_t word)
{
    bytes[0] = static_cast<std::uint8_t>(word);
    bytes[1] = static_cast<std::uint8_t>(word >> 8);
}

std::uint32_t loadWord32(const std::uint8_t* bytes)
{
    return std::uint32_t(bytes[0]) | std::uint32_t(bytes[1]) << 8 | std::uint32_t(bytes[2]) << 16
           | std::uint32_t(bytes[3]) << 24;
}

void storeWord32(std::uint8_t* bytes, std::uint32_t word)
{
    for (int i = 0; i < 4; ++i) {
        bytes[i] = static_cast<std::uint8_t>(word >> (8 * i));
    }
}

std::uint16_t negate(std::uint16_t z)
{
    return static_cast<std::uint16_t>(0x10000 - z);
}

} // namespace

IdeaKey::~IdeaKey()
{
    platform::SecureZero(this, sizeof *this);
}

std::uint16_t IdeaModMul(std::uint16_t a, std::uint16_t b)
{
    // No branch on an operand, so that the time taken does not tell whether a subkey or a data word
    // was 0: the zero case is selected with a mask.
    // p = hi * 65536 + lo and 65536 = -1 (mod 65537), so p = lo - hi; add 65537 when that is negative.
    const std::uint32_t p = std::uint32_t(a) * b;
    const auto lo = static_cast<std::uint16_t>(p);
    const auto hi = static_cast<std::uint16_t>(p >> 16);
    const auto product = static_cast<std::uint16_t>(lo - hi + (lo < hi ? 1 : 0));
    // With 0 standing for 65536 = -1 (mod 65537): 0 * b = -b = 1 - b, likewise for b = 0, and
    // 0 * 0 = 1 = 1 - 0 - 0. p is 0 exactly then, and so is `product`, which the mask's term joins.
    const auto zero = static_cast<std::uint16_t>(0u - static_cast<std::uint32_t>(p == 0));
    return static_cast<std::uint16_t>(product | (static_cast<std::uint16_t>(1 - a - b) & zero));
}

std::uint16_t IdeaModInverse(std::uint16_t x)
{
    // 65537 is prime, so x^65535 = x^-1 (Fermat). Sixteen squarings and multiplications cost less
    // than the divisions of Euclid's algorithm, and the key schedule takes eighteen inverses per file.
    std::uint16_t power = x;
    std::uint16_t result = x;
    for (int bit = 1; bit < 16; ++bit) {
        power = IdeaModMul(power, power);
        result = IdeaModMul(result, power);
    }
    return result;
}

void IdeaDeriveKeyBuffer(std::string_view password, KeyBuffer& keyBuffer)
{
    // The password repeated to a multiple of 32 bytes, then folded 4 bytes at a time into the 8 words.
    // The repetition is read from the password itself, so that no padded copy of it exists anywhere,
    // and the words are folded in the key buffer, where the caller keeps the key.
    const std::size_t paddedLength = (password.size() + kKeyBufferSize - 1) / kKeyBufferSize * kKeyBufferSize;
    std::size_t at = 0;
    const auto nextByte = [&] {
        const auto byte = static_cast<std::uint8_t>(password[at]);
        at = at + 1 == password.size() ? 0 : at + 1;
        return std::uint32_t(byte);
    };
    keyBuffer.fill(0);
    for (std::size_t w = 0; w < paddedLength / 4; ++w) {
        std::uint32_t p = nextByte();
        p |= nextByte() << 8;
        p |= nextByte() << 16;
        p |= nextByte() << 24;
        std::uint8_t* word = keyBuffer.data() + 4 * (w % 8);
        storeWord32(word, std::rotl(loadWord32(word), static_cast<int>(p % 32)) ^ p);
    }
}

void IdeaComputeEncryptSubkeys(IdeaKey& key)
{
    SubkeyTable& z = key.encryptSubkeys;
    for (std::size_t i = 0; i < 8; ++i) {
        z[i] = loadWord(key.keyBuffer.data() + 2 * i);
    }
    // Each group of eight is the 128-bit key (Z0 most significant) rotated left by 25 more bits.
    for (std::size_t i = 8; i < kSubkeyCount; ++i) {
        const std::size_t high = i % 8 == 7 ? i - 15 : i - 7;
        const std::size_t low = i % 8 >= 6 ? i - 14 : i - 6;
        z[i] = static_cast<std::uint16_t>(z[high] << 9 | z[low] >> 7);
    }
}

namespace {

// The inverses of the eighteen multiplicative subkeys (Z0, Z3, Z6, Z9, ... Z48, Z51) with one inversion
// and three multiplications each (Montgomery's trick) instead of an inversion each: per file, the
// inversions cost more than decrypting a small file.
using Factors = std::array<std::uint16_t, 18>;
void invertMultiplicativeSubkeys(const SubkeyTable& z, Factors& inverses)
{
    Factors factors;
    Factors prefix; // prefix[i] = factors[0] * ... * factors[i]
    std::uint16_t running = 1;
    for (std::size_t i = 0; i < factors.size(); ++i) {
        factors[i] = z[i / 2 * 6 + i % 2 * 3];
        running = IdeaModMul(running, factors[i]);
        prefix[i] = running;
    }
    std::uint16_t inverse = IdeaModInverse(running); // of the product of factors[0 .. i] as i falls
    for (std::size_t i = factors.size() - 1; i > 0; --i) {
        inverses[i] = IdeaModMul(inverse, prefix[i - 1]);
        inverse = IdeaModMul(inverse, factors[i]);
    }
    inverses[0] = inverse;
    platform::SecureZero(factors.data(), sizeof factors);
    platform::SecureZero(prefix.data(), sizeof prefix);
}

} // namespace

void IdeaComputeDecryptSubkeys(IdeaKey& key)
{
    const SubkeyTable& z = key.encryptSubkeys;
    SubkeyTable& d = key.decryptSubkeys;
    Factors inverses;
    invertMultiplicativeSubkeys(z, inverses);
    const auto inverseOf = [&](std::size_t i) { return inverses[i / 6 * 2 + i % 6 / 3]; };
    d[0] = inverseOf(48);
    d[1] = negate(z[49]);
    d[2] = negate(z[50]);
    d[3] = inverseOf(51);
    d[4] = z[46];
    d[5] = z[47];
    for (std::size_t r = 1; r <= 7; ++r) {
        // The middle rounds swap their two additive subkeys, as the rounds exchange X2 and X3.
        d[6 * r] = inverseOf(48 - 6 * r);
        d[6 * r + 1] = negate(z[50 - 6 * r]);
        d[6 * r + 2] = negate(z[49 - 6 * r]);
        d[6 * r + 3] = inverseOf(51 - 6 * r);
        d[6 * r + 4] = z[46 - 6 * r];
        d[6 * r + 5] = z[47 - 6 * r];
    }
    d[48] = inverseOf(0);
    d[49] = negate(z[1]);
    d[50] = negate(z[2]);
    d[51] = inverseOf(3);
    platform::SecureZero(inverses.data(), sizeof inverses);
}

void IdeaComputeSubkeys(IdeaKey& key)
{
    IdeaComputeEncryptSubkeys(key);
    IdeaComputeDecryptSubkeys(key);
}

void IdeaSetPassword(IdeaKey& key, std::string_view password)
{
    key.encryptSubkeys.fill(0);
    key.decryptSubkeys.fill(0);
    IdeaDeriveKeyBuffer(password, key.keyBuffer);
    IdeaComputeSubkeys(key);
}

void IdeaRunRounds(std::uint8_t* block, const SubkeyTable& k)
{
    std::uint16_t x1 = loadWord(block);
    std::uint16_t x2 = loadWord(block + 2);
    std::uint16_t x3 = loadWord(block + 4);
    std::uint16_t x4 = loadWord(block + 6);

    for (std::size_t round = 0; round < 8; ++round) {
        const std::uint16_t* sk = k.data() + 6 * round;
        x1 = IdeaModMul(x1, sk[0]);
        x2 = static_cast<std::uint16_t>(x2 + sk[1]);
        x3 = static_cast<std::uint16_t>(x3 + sk[2]);
        x4 = IdeaModMul(x4, sk[3]);

        std::uint16_t s = IdeaModMul(x1 ^ x3, sk[4]);
        const std::uint16_t t = IdeaModMul(static_cast<std::uint16_t>((x2 ^ x4) + s), sk[5]);
        s = static_cast<std::uint16_t>(s + t);

        x1 ^= t;
        x4 ^= s;
        const std::uint16_t newX2 = x3 ^ t;
        x3 = x2 ^ s;
        x2 = newX2;
    }

    // The output transformation undoes the last round's exchange of X2 and X3.
    storeWord(block, IdeaModMul(x1, k[48]));
    storeWord(block + 2, static_cast<std::uint16_t>(x3 + k[49]));
    storeWord(block + 4, static_cast<std::uint16_t>(x2 + k[50]));
    storeWord(block + 6, IdeaModMul(x4, k[51]));
}

void IdeaEncryptBlock(const IdeaKey& key, std::uint8_t* block)
{
    IdeaRunRounds(block, key.encryptSubkeys);
}

void IdeaDecryptBlock(const IdeaKey& key, std::uint8_t* block)
{
    IdeaRunRounds(block, key.decryptSubkeys);
}

namespace {

void runScalar(std::uint8_t* data, std::size_t blockCount, const SubkeyTable& subkeys)
{
    for (std::size_t i = 0; i < blockCount; ++i) {
        IdeaRunRounds(data + kBlockSize * i, subkeys);
    }
}

// The widest kernel first; what is left over goes to the narrower ones and finally the reference.
void runBlocks(std::uint8_t* data, std::size_t blockCount, const SubkeyTable& subkeys)
{
    std::size_t done = 0;
#if VELTRIM_X86_KERNELS
    switch (ActiveKernel()) {
    case Kernel::Avx512: done = IdeaRunRoundsAvx512(data, blockCount, subkeys); [[fallthrough]];
    case Kernel::Avx2: done += IdeaRunRoundsAvx2(data + done * kBlockSize, blockCount - done, subkeys); [[fallthrough]];
    case Kernel::Sse2: done += IdeaRunRoundsSse2(data + done * kBlockSize, blockCount - done, subkeys); break;
    case Kernel::Scalar: break;
    }
#endif
    runScalar(data + done * kBlockSize, blockCount - done, subkeys);
}

} // namespace

void IdeaEncryptBlocks(const IdeaKey& key, std::uint8_t* data, std::size_t blockCount)
{
    runBlocks(data, blockCount, key.encryptSubkeys);
}

void IdeaDecryptBlocks(const IdeaKey& key, std::uint8_t* data, std::size_t blockCount)
{
    runBlocks(data, blockCount, key.decryptSubkeys);
}

} // namespace veltrim::cipher
