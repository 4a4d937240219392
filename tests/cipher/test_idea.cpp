/*
 * Checks the IDEA engine from its 16-bit arithmetic up to whole streams, including streams that
 * fail half way. Expected bytes come from fixed constants, from ReferenceEncrypt, or from
 * encrypting block by block with the engine itself. A key is usable only after its buffer is
 * filled and IdeaComputeSubkeys has run; IdeaSetPassword does both from a password. The stream
 * tests work on memory streams, through encrypted and decrypted where success is expected and
 * directly where limits or exceptions are set. Random data comes from fixed seeds, so a failure
 * repeats.
 */
#include "cipher/IDEA.h"
#include "cipher/IdeaStream.h"
#include "cipher/Pipeline.h"
#include "support/MemoryStream.h"
#include "support/ReferenceIdea.h"

#include <gcrypt.h>
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

using namespace veltrim::cipher;
using veltrim::test::MemoryStream;
using veltrim::test::ReferenceEncrypt;

namespace {

using Bytes = std::vector<std::uint8_t>;

// The standard fixes mt19937's sequence, so a seed gives the same bytes on every platform. Each
// byte is the low eight bits of one draw.
Bytes randomBytes(std::size_t n, std::uint32_t seed)
{
    std::mt19937 generator(seed);
    Bytes bytes(n);
    for (auto& b : bytes) {
        b = static_cast<std::uint8_t>(generator());
    }
    return bytes;
}

// Words given as numbers, stored least significant byte first as the engine keeps them.
Bytes littleEndianWords(std::initializer_list<std::uint16_t> words)
{
    Bytes bytes;
    for (auto w : words) {
        // The cast drops the high byte: 0x11FB is stored as FB 11.
        bytes.push_back(static_cast<std::uint8_t>(w));
        bytes.push_back(static_cast<std::uint8_t>(w >> 8));
    }
    return bytes;
}

// The file layout written out block by block: every full block encrypted by itself, the tail plain.
Bytes encryptByBlocks(std::string_view password, Bytes data)
{
    IdeaKey key;
    IdeaSetPassword(key, password);
    // Only whole blocks pass the condition: with 21 bytes the blocks at 0 and 8 are encrypted, 16
    // + 8 exceeds 21, and the last five bytes stay as they were.
    for (std::size_t at = 0; at + kBlockSize <= data.size(); at += kBlockSize) {
        IdeaEncryptBlock(key, data.data() + at);
    }
    return data;
}

// The output is what reached the destination, whatever the result says, so the two must be checked
// separately.
struct StreamRun {
    bool result;
    Bytes output;
};

// Each run gets fresh streams, and the count is the length of the whole input. An empty input
// therefore passes a count of 0, which means something else with an empty password than with any
// other.
StreamRun runStream(bool encrypt, std::string_view password, const Bytes& input)
{
    MemoryStream source(input);
    MemoryStream dest;
    const auto count = static_cast<std::int64_t>(input.size());
    const bool result =
        encrypt ? IdeaEncryptStream(dest, source, password, count) : IdeaDecryptStream(dest, source, password, count);
    return {result, dest.bytes};
}

Bytes encrypted(std::string_view password, const Bytes& input)
{
    auto run = runStream(true, password, input);
    // EXPECT, not ASSERT: ASSERT needs a function that returns void, and this one must hand back
    // the bytes. A failed run is recorded and the calling test goes on to compare what was
    // written.
    EXPECT_TRUE(run.result);
    return run.output;
}

Bytes decrypted(std::string_view password, const Bytes& input)
{
    auto run = runStream(false, password, input);
    EXPECT_TRUE(run.result);
    return run.output;
}

KeyBuffer keyBufferOf(std::string_view password)
{
    // The fold writes into the key's own buffer: what that held before must not matter.
    KeyBuffer keyBuffer;
    keyBuffer.fill(0xA5);
    IdeaDeriveKeyBuffer(password, keyBuffer);
    return keyBuffer;
}

// Compares passwords by what the cipher uses rather than by the key buffer: two passwords may fill
// the buffer differently and still give equal subkeys.
SubkeyTable subkeysOf(std::string_view password)
{
    IdeaKey key;
    IdeaSetPassword(key, password);
    return key.encryptSubkeys;
}

} // namespace

TEST(Idea, PublishedTestVectorInLittleEndianWords)
{
    IdeaKey key;
    const Bytes keyBytes = littleEndianWords({1, 2, 3, 4, 5, 6, 7, 8});
    // Only the first 16 of the buffer's 32 bytes are set. That is enough, since the rest do not
    // reach the subkeys, but the copy must come before IdeaComputeSubkeys, which reads them.
    std::copy(keyBytes.begin(), keyBytes.end(), key.keyBuffer.begin());
    IdeaComputeSubkeys(key);

    Bytes block = littleEndianWords({0x0000, 0x0001, 0x0002, 0x0003});
    IdeaEncryptBlock(key, block.data());
    EXPECT_EQ(block, littleEndianWords({0x11FB, 0xED2B, 0x0198, 0x6DE5}));
    // Block functions work in place, so this decrypts the ciphertext just checked and must bring
    // back the four plain words.
    IdeaDecryptBlock(key, block.data());
    EXPECT_EQ(block, littleEndianWords({0x0000, 0x0001, 0x0002, 0x0003}));
}

TEST(Idea, ModMulAndInverseOverEveryWord)
{
    // The word 0 stands for 65536, which is -1 modulo 65537. So 0 times 0 is 1, 0 times 1 is
    // 65536, stored as 0 again, and 0 is its own inverse. 65535 is -2, and -2 times 32768 is
    // -65536, which is 1.
    EXPECT_EQ(IdeaModMul(0, 0), 1);
    EXPECT_EQ(IdeaModMul(0, 1), 0);
    EXPECT_EQ(IdeaModInverse(0), 0);
    EXPECT_EQ(IdeaModInverse(1), 1);
    EXPECT_EQ(IdeaModInverse(65535), 32768);

    // The counter is wider than the word it tests: a 16-bit one would wrap from 0xFFFF to 0 and
    // the loop would not end. 65537 is prime, so each of the 65536 words has an inverse.
    for (std::uint32_t x = 0; x <= 0xFFFF; ++x) {
        const auto w = static_cast<std::uint16_t>(x);
        ASSERT_EQ(IdeaModMul(w, IdeaModInverse(w)), 1) << "x = " << x;
    }

    // Against the definition: a * b mod 65537 with 0 standing for 65536.
    std::mt19937 generator(7);
    for (int i = 0; i < 200000; ++i) {
        const auto a = static_cast<std::uint16_t>(generator());
        // A random word is 0 only about once in 65536 draws, so the first 1000 rounds force it to
        // cover the special case with many partners.
        const auto b = static_cast<std::uint16_t>(i < 1000 ? 0 : generator());
        // The product needs 64 bits: 65536 times 65536 is 2 to the 32nd, which would become 0 in
        // 32 bits. The remainder runs from 1 to 65536, and the cast below turns 65536 back into
        // the word 0.
        const std::uint64_t wide = std::uint64_t(a ? a : 65536) * (b ? b : 65536) % 65537;
        ASSERT_EQ(IdeaModMul(a, b), static_cast<std::uint16_t>(wide)) << a << " * " << b;
    }
}

TEST(IdeaKeyBuffer, ShortPasswordsAreRepeatedIntoTheBuffer)
{
    // Exactly as long as the buffer, the longest password that is copied without folding.
    const std::string exact32 = "0123456789abcdefghijklmnopqrstuv";
    const auto buffer = keyBufferOf(exact32);
    EXPECT_EQ(std::string(buffer.begin(), buffer.end()), exact32);

    const auto repeated = keyBufferOf("abc");
    std::string expected;
    // 32 is not a multiple of 3, so the last repetition is cut: ten times "abc", then "ab".
    while (expected.size() < 32) {
        expected += "abc"[expected.size() % 3];
    }
    EXPECT_EQ(std::string(repeated.begin(), repeated.end()), expected);
}

TEST(IdeaKeyBuffer, OnlyTheFirstSixteenBytesOfShortPasswordsMatter)
{
    // The common part is exactly 16 bytes long, and all these passwords stay within 32 bytes, so
    // none is folded. The last check changes the sixteenth byte, the last one that still counts.
    EXPECT_EQ(subkeysOf("sixteen-bytes-okAAAAAAAAAAAAAAAA"), subkeysOf("sixteen-bytes-okBBBB"));
    EXPECT_EQ(subkeysOf("sixteen-bytes-ok"), subkeysOf("sixteen-bytes-oksixteen-bytes-ok"));
    // These literals are passed as UTF-8 bytes, 12 and 24 of them. Both repeat with the same
    // period of 12, so they fill the buffer alike.
    EXPECT_EQ(subkeysOf("пароль"), subkeysOf("парольпароль"));
    EXPECT_NE(subkeysOf("sixteen-bytes-ok"), subkeysOf("sixteen-bytes-oK"));
}

TEST(IdeaKeyBuffer, LongPasswordsAreFoldedInGroupsOfFour)
{
    // 33 letters are padded to 64: every word is folded twice, rotated by the letter's low five bits.
    const std::uint32_t a = 0x61616161;
    // The letter is 97, and its low five bits are 1. The word held so far is turned left by one
    // bit, 0x61616161 to 0xC2C2C2C2, and XORed with the next group, giving 0xA3A3A3A3.
    const std::uint32_t folded = ((a << 1) | (a >> 31)) ^ a;
    const auto buffer33 = keyBufferOf(std::string(33, 'a'));
    const auto buffer32 = keyBufferOf(std::string(32, 'a'));
    for (int j = 0; j < 8; ++j) {
        std::uint32_t word = 0;
        // Copied rather than read through a cast pointer, since a byte buffer need not be aligned
        // for 32-bit words.
        std::memcpy(&word, buffer33.data() + 4 * j, 4);
        EXPECT_EQ(word, folded) << "word " << j;
    }
    EXPECT_NE(buffer33, buffer32);

    // A group led by a blank (32, a multiple of 32) is XORed in without rotation; "!" (33) rotates by 1.
    std::string password(64, 'x');
    // Bytes 32 to 35 are the first group after the buffer is full, so they fold onto word 0, the
    // only word looked at below.
    password.replace(32, 4, " yz!");
    // The constant is " yz!" with its first character in the lowest byte: 20, 79, 7A, 21. Reading
    // the buffer back with memcpy gives this order on a little-endian machine.
    const std::uint32_t x = 0x78787878, blankGroup = 0x217A7920;
    std::uint32_t k0 = 0;
    std::memcpy(&k0, keyBufferOf(password).data(), 4);
    EXPECT_EQ(k0, x ^ blankGroup);

    // The same four characters in another order: now "!" leads and the word is rotated, though
    // before it stood last and had no such effect. Only the first byte of a group sets the
    // rotation.
    password.replace(32, 4, "!yz ");
    std::memcpy(&k0, keyBufferOf(password).data(), 4);
    EXPECT_EQ(k0, ((x << 1) | (x >> 31)) ^ 0x207A7921u);
}

TEST(IdeaKeyBuffer, BytesSixteenToThirtyOneDoNotReachTheSubkeys)
{
    IdeaKey first;
    IdeaKey second;
    for (std::size_t i = 0; i < kKeyBufferSize; ++i) {
        first.keyBuffer[i] = static_cast<std::uint8_t>(i);
        // From byte 16 on the second buffer counts down from 239 while the first counts up from
        // 16, so the two differ in each of these 16 bytes.
        second.keyBuffer[i] = static_cast<std::uint8_t>(i < 16 ? i : 255 - i);
    }
    IdeaComputeSubkeys(first);
    IdeaComputeSubkeys(second);
    EXPECT_EQ(first.encryptSubkeys, second.encryptSubkeys);
    EXPECT_EQ(first.decryptSubkeys, second.decryptSubkeys);
}

TEST(Idea, DecryptBlockUndoesEncryptBlock)
{
    for (std::uint32_t seed = 1; seed <= 200; ++seed) {
        // Lengths run from 1 to 70 bytes, which takes in repeated passwords, folded ones and some
        // longer than 64 bytes.
        const Bytes password = randomBytes(1 + seed % 70, seed);
        IdeaKey key;
        // The length is given explicitly because random bytes may contain a zero, where a plain C
        // string would end.
        IdeaSetPassword(key, std::string_view(reinterpret_cast<const char*>(password.data()), password.size()));
        const Bytes plain = randomBytes(kBlockSize, seed + 1000);
        Bytes block = plain;
        IdeaEncryptBlock(key, block.data());
        // Without this check, a pair of functions that both did nothing would pass.
        EXPECT_NE(block, plain);
        IdeaDecryptBlock(key, block.data());
        EXPECT_EQ(block, plain);
    }
}

TEST(Idea, BlocksAgreeWithAnIndependentImplementation)
{
    // libgcrypt must be initialised by this call before its ciphers are used; the null argument
    // asks for no minimum version.
    ASSERT_TRUE(gcry_check_version(nullptr));
    for (std::uint32_t seed = 1; seed <= 300; ++seed) {
        IdeaKey key;
        const Bytes keyBytes = randomBytes(16, seed);
        std::copy(keyBytes.begin(), keyBytes.end(), key.keyBuffer.begin());
        IdeaComputeSubkeys(key);
        Bytes ours = randomBytes(kBlockSize * 5, seed + 7);
        const Bytes theirs = ReferenceEncrypt(keyBytes, ours);
        // The last argument counts blocks, not bytes: 40 bytes are 5 blocks. Several blocks in one
        // call also test the step from one to the next, which a single block would not.
        IdeaEncryptBlocks(key, ours.data(), ours.size() / kBlockSize);
        ASSERT_EQ(ours, theirs) << "seed " << seed;
    }
}

// For passwords of up to 32 bytes the cipher key is the first 16 bytes of the password repeated, so
// whole files can be checked against the reference with no part of the engine in the expectation.
TEST(IdeaStream, FilesAgreeWithAnIndependentImplementation)
{
    ASSERT_TRUE(gcry_check_version(nullptr));
    // An added password must stay within 32 bytes once converted to code page 1251; a longer one
    // would be folded and the simple key built below would no longer match.
    const std::string passwords[] = {"a",
                                     "pass",
                                     "correct horse",
                                     "Пароль",
                                     "ЁжикВТумане2026",
                                     "x!",
                                     std::string(32, 'z'),
                                     "0123456789abcdef0123456789abcde"};
    std::uint32_t seed = 100;
    for (const auto& utf8 : passwords) {
        // Cyrillic letters are one byte each in code page 1251; build those bytes by hand here.
        std::string password;
        for (std::size_t i = 0; i < utf8.size(); ++i) {
            const auto c = static_cast<unsigned char>(utf8[i]);
            if (c == 0xD0 || c == 0xD1) {
                // The lead byte gives the upper bits and the next byte, consumed here by ++i, the
                // lower six. For П, D0 9F, the code is 0x41F.
                const unsigned code = ((c & 0x1F) << 6) | (static_cast<unsigned char>(utf8[++i]) & 0x3F);
                // The letters from А to я lie in one run in both encodings, so a shift is enough:
                // 0x41F becomes 0xC0 + 0xF = 0xCF. Ё and ё stand outside that run and need values
                // of their own.
                password += static_cast<char>(code == 0x401 ? 0xA8 : code == 0x451 ? 0xB8 : 0xC0 + code - 0x410);
            } else {
                password += static_cast<char>(c);
            }
        }
        Bytes key16;
        for (std::size_t i = 0; i < 16; ++i) {
            key16.push_back(static_cast<std::uint8_t>(password[i % password.size()]));
        }
        // Covers no data, less than a block, whole blocks only, and blocks with a tail: 65541 is
        // 8192 blocks and five bytes. The seed moves on with each size, so no two cases share
        // their data.
        for (std::size_t size : {0, 5, 8, 13, 64, 1000, 65541}) {
            SCOPED_TRACE(utf8 + " / " + std::to_string(size));
            const Bytes plain = randomBytes(size, ++seed);
            EXPECT_EQ(encrypted(password, plain), ReferenceEncrypt(key16, plain));
        }
    }
}

TEST(IdeaStream, LayoutOfTheEncryptedFile)
{
    const std::string password = "секрет";
    // Sizes around a block and around the engine's internal transfer size.
    for (std::size_t size : {0, 1, 7, 8, 9, 15, 16, 21, 4096, (1 << 20) - 1, 1 << 20, (1 << 20) + 8, (1 << 20) + 13,
                             (2 << 20) + 1, 3 * (1 << 20) + 5, 5 << 20}) {
        SCOPED_TRACE(size);
        const Bytes plain = randomBytes(size, static_cast<std::uint32_t>(size));
        const Bytes cipher = encrypted(password, plain);
        // Shows that splitting the work into transfers leaves no trace in the file: the bytes are
        // those of encrypting each block alone. ASSERT stops here, so that the iterators below
        // work on outputs of equal size.
        ASSERT_EQ(cipher, encryptByBlocks(password, plain));
        const std::size_t tail = size % kBlockSize;
        EXPECT_TRUE(std::equal(plain.end() - static_cast<std::ptrdiff_t>(tail), plain.end(),
                               cipher.end() - static_cast<std::ptrdiff_t>(tail)));
        // A file shorter than one block is all tail and comes out unchanged, so only larger ones
        // must differ.
        if (size >= kBlockSize) {
            EXPECT_NE(cipher, plain);
        }
        EXPECT_EQ(decrypted(password, cipher), plain);
    }
}

TEST(IdeaStream, EqualBlocksGiveEqualOutput)
{
    Bytes plain(16, 0);
    for (int i = 0; i < 8; ++i) {
        // Both halves get the same eight bytes, 0, 31, 62 and so on up to 217, which makes two
        // equal blocks.
        plain[static_cast<std::size_t>(i)] = plain[static_cast<std::size_t>(i + 8)] = static_cast<std::uint8_t>(i * 31);
    }
    const Bytes cipher = encrypted("p", plain);
    // A block's output depends on the key and its own bytes alone, not on its position or its
    // neighbours. The next check makes sure that the equality does not come from a plain copy.
    EXPECT_TRUE(std::equal(cipher.begin(), cipher.begin() + 8, cipher.begin() + 8));
    EXPECT_NE(Bytes(cipher.begin(), cipher.begin() + 8), Bytes(plain.begin(), plain.begin() + 8));
}

TEST(IdeaStream, WrongPasswordGivesWrongBytesOfTheSameLength)
{
    const Bytes plain = randomBytes(21, 3);
    // The helper also expects a true result here: a wrong password is not reported as a failure,
    // it only gives other bytes.
    const Bytes wrong = decrypted("wrong", encrypted("right", plain));
    ASSERT_EQ(wrong.size(), plain.size());
    EXPECT_NE(Bytes(wrong.begin(), wrong.begin() + 16), Bytes(plain.begin(), plain.begin() + 16));
    // 21 bytes are two blocks and a tail of five. The tail was never encrypted, so it is right
    // even under the wrong password.
    EXPECT_EQ(Bytes(wrong.begin() + 16, wrong.end()), Bytes(plain.begin() + 16, plain.end()));
}

TEST(IdeaStream, EncryptingTwiceIsUndoneInReverseOrder)
{
    const Bytes plain = randomBytes(100, 4);
    // Passes can be stacked because encryption keeps the length and adds no header. The last
    // password applied must be taken off first; the tail of four bytes stays plain through both.
    const Bytes twice = encrypted("second", encrypted("first", plain));
    EXPECT_NE(twice, encrypted("first", plain));
    EXPECT_EQ(decrypted("first", decrypted("second", twice)), plain);
}

TEST(IdeaStream, EmptyPasswordCopies)
{
    const Bytes plain = randomBytes(21, 5);
    EXPECT_EQ(encrypted("", plain), plain);
    EXPECT_EQ(decrypted("", plain), plain);

    // A count of 0 copies the whole source from its beginning, wherever the source stood.
    MemoryStream source(plain);
    source.position = 10;
    MemoryStream dest;
    EXPECT_TRUE(IdeaEncryptStream(dest, source, "", 0));
    EXPECT_EQ(dest.bytes, plain);
}

// With a password a count of 0 is a real length, unlike in the copy above, where it means the
// whole source. The call succeeds without a single read or write.
TEST(IdeaStream, CountZeroWithPasswordTouchesNothing)
{
    MemoryStream source(randomBytes(16, 6));
    MemoryStream dest;
    EXPECT_TRUE(IdeaEncryptStream(dest, source, "p", 0));
    EXPECT_TRUE(dest.bytes.empty());
    EXPECT_EQ(source.reads, 0);
    EXPECT_EQ(dest.writes, 0);
}

TEST(IdeaStream, FailuresOnTheWayAreReported)
{
    struct Case {
        const char* name;
        std::string password;
        std::int64_t count;
        std::int64_t readLimit;
        std::int64_t writeLimit;
    };
    // Three full chunks and 21 bytes more, of which the last five are the tail. So a read limit of
    // size - 3 stops inside the tail, and a write limit of size - 1 lacks just the final byte.
    const std::int64_t size = 3 * (1 << 20) + 21;
    const std::int64_t none = std::numeric_limits<std::int64_t>::max();
    // clang-format off
    const Case cases[] = {
        {"source shorter than count",        "p", size + 8, none,      none},
        {"source fails in the tail",         "p", size,     size - 3,  none},
        {"source fails in a middle chunk",   "p", size,     1 << 20,   none},
        {"dest full in the first block",     "p", size,     none,      5},
        {"dest full in the tail",            "p", size,     none,      size - 1},
        {"copy: source shorter than count",  "",  size + 1, none,      none},
        {"copy: dest full",                  "",  size,     none,      100},
    };
    // clang-format on
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (const bool encrypt : {true, false}) {
            // Decryption gets the same random bytes as encryption: any bytes can be decrypted, and
            // only the failure matters here.
            MemoryStream source(randomBytes(static_cast<std::size_t>(size), 8));
            source.readLimit = c.readLimit;
            MemoryStream dest;
            dest.writeLimit = c.writeLimit;
            const bool result = encrypt ? IdeaEncryptStream(dest, source, c.password, c.count)
                                        : IdeaDecryptStream(dest, source, c.password, c.count);
            EXPECT_FALSE(result);
            // After a failure the destination must stay shorter than the count asked for, so that
            // a partial result cannot be taken for a complete one by its length.
            EXPECT_LT(static_cast<std::int64_t>(dest.bytes.size()), c.count);
        }
    }
}

// Large runs use two threads where both streams allow positional access, and one otherwise: either
// way a failure leaves exactly the chunks before it, and a success the same bytes.
TEST(IdeaStream, FailuresLeaveOnlyWhatCameBefore)
{
    for (const bool positional : {true, false}) {
        SCOPED_TRACE(positional ? "two threads" : "one thread");
        const std::int64_t chunk = 1 << 20;
        const Bytes plain = randomBytes(static_cast<std::size_t>(5 * chunk + 3), 11);
        const Bytes whole = encrypted("p", plain);
        struct Case {
            std::int64_t readLimit;
            std::int64_t writeLimit;
            std::int64_t written;
        };
        const std::int64_t none = std::numeric_limits<std::int64_t>::max();
        // The first source ends inside the third chunk, so two chunks are written and the 100
        // extra bytes are dropped. The second destination fills up half way through a chunk, and
        // that half stays written. The third source lacks only the three-byte tail, which leaves
        // all five chunks.
        const Case cases[] = {{2 * chunk + 100, none, 2 * chunk},
                              {none, chunk + chunk / 2, chunk + chunk / 2},
                              {5 * chunk, none, 5 * chunk}};
        for (const auto& c : cases) {
            MemoryStream source(plain);
            source.readLimit = c.readLimit;
            source.positional = positional;
            MemoryStream dest;
            dest.writeLimit = c.writeLimit;
            EXPECT_FALSE(IdeaEncryptStream(dest, source, "p", static_cast<std::int64_t>(plain.size())));
            ASSERT_EQ(static_cast<std::int64_t>(dest.bytes.size()), c.written);
            // What was written must be the beginning of the full ciphertext, with no gap and no
            // chunk out of order.
            EXPECT_TRUE(std::equal(dest.bytes.begin(), dest.bytes.end(), whole.begin()));
        }
        MemoryStream source(plain);
        source.positional = positional;
        MemoryStream dest;
        ASSERT_TRUE(IdeaEncryptStream(dest, source, "p", static_cast<std::int64_t>(plain.size())));
        EXPECT_EQ(dest.bytes, whole);
        // Both modes must leave the streams standing at the end, so that code which goes on using
        // them sees no difference.
        EXPECT_EQ(source.position, static_cast<std::int64_t>(plain.size()));
        EXPECT_EQ(dest.position, static_cast<std::int64_t>(plain.size()));
    }
}

// An exception on any worker stops the others, reaches the caller after all have ended, and
// leaves what a failure leaves: the chunks before the failing one. The stream operations turn it into
// a failure like any other.
TEST(IdeaStream, ExceptionsStopTheTransferAndReachTheCaller)
{
    const std::int64_t chunk = kPipeChunkSize;
    const Bytes plain = randomBytes(static_cast<std::size_t>(5 * chunk + 3), 12);
    const Bytes whole = encrypted("p", plain);
    IdeaKey key;
    IdeaSetPassword(key, "p");
    // PipeBlocks knows nothing of passwords and calls this on the data it moves. The key is
    // captured by reference, so it must outlive the transfer; the workers only read it.
    const BlocksTransform encrypt = [&](std::uint8_t* data, std::size_t blocks) {
        IdeaEncryptBlocks(key, data, blocks);
    };
    struct Case {
        const char* name;
        std::int64_t size;
        // The point in the destination at which a write throws. Unlike a full destination, a
        // throwing write leaves nothing of its own chunk: thrown at chunk / 2, the written length
        // is 0.
        std::int64_t throwAt;
        std::int64_t written;
    };
    const auto total = static_cast<std::int64_t>(plain.size());
    // clang-format off
    const Case cases[] = {
        {"small run",                        chunk + 5, chunk / 2,      0},
        {"small run, second chunk",          chunk + 5, chunk + 1,      chunk},
        {"first chunk",                      total,     chunk / 2,      0},
        {"second chunk",                     total,     chunk + 1,      chunk},
        {"third chunk",                      total,     2 * chunk + 1,  2 * chunk},
        {"the tail",                         total,     total - 1,      5 * chunk},
    };
    // clang-format on
    for (const bool positional : {true, false}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (positional ? ", positional" : ", sequential"));
            MemoryStream source(plain);
            source.positional = positional;
            MemoryStream dest;
            dest.throwAt = c.throwAt;
            // Called directly, because the stream functions catch the exception and only its type
            // can show that the original one came through.
            EXPECT_THROW(PipeBlocks(dest, source, c.size, encrypt), std::runtime_error);
            ASSERT_EQ(static_cast<std::int64_t>(dest.bytes.size()), c.written);
            // The full ciphertext serves for the small runs too: blocks do not depend on each
            // other, so a shorter run writes the same leading chunks.
            EXPECT_TRUE(std::equal(dest.bytes.begin(), dest.bytes.end(), whole.begin()));

            // New streams, since the first pair has already been moved and partly written. The
            // same exception must now come out as a false result.
            MemoryStream again(plain);
            again.positional = positional;
            MemoryStream refusing;
            refusing.throwAt = c.throwAt;
            EXPECT_FALSE(IdeaEncryptStream(refusing, again, "p", c.size));
        }
    }
}

// Memory that runs out on any worker of the transfer is told apart from every other failure.
TEST(IdeaStream, RunningOutOfMemoryIsToldApart)
{
    const Bytes plain = randomBytes(static_cast<std::size_t>(3 * kPipeChunkSize), 13);
    for (const bool memory : {true, false}) {
        // One throw falls in the first chunk and one in the second, so the reason must survive
        // from different points of the transfer.
        for (const std::int64_t at : {std::int64_t{1}, kPipeChunkSize + 1}) {
            SCOPED_TRACE(std::to_string(at) + (memory ? ", out of memory" : ", another failure"));
            MemoryStream source(plain);
            MemoryStream dest;
            dest.throwAt = at;
            dest.outOfMemory = memory;
            EXPECT_FALSE(IdeaEncryptStream(dest, source, "p", static_cast<std::int64_t>(plain.size())));
            // Asking also resets the answer, so a caller gets the reason once and must keep it if
            // it is needed again.
            EXPECT_EQ(StreamRanOutOfMemory(), memory);
            EXPECT_FALSE(StreamRanOutOfMemory()); // asking cleared it
        }
    }
}

TEST(IdeaStream, NegativeCountTouchesNeitherStream)
{
    // The empty password is tried as well because the copy gives 0 a meaning of its own; a
    // negative count must not be taken for that. It is refused whether or not it is a multiple of
    // the block size, as with -8 and -1.
    for (const std::string password : {"p", ""}) {
        MemoryStream source(randomBytes(16, 9));
        MemoryStream dest;
        EXPECT_FALSE(IdeaEncryptStream(dest, source, password, -8));
        EXPECT_FALSE(IdeaDecryptStream(dest, source, password, -1));
        EXPECT_EQ(source.reads, 0);
        EXPECT_EQ(dest.writes, 0);
        EXPECT_EQ(source.position, 0);
    }
}
