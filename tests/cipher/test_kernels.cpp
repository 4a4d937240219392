#include "cipher/IDEA.h"
#include "cipher/IdeaKernels.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <utility>
#include <vector>

using namespace veltrim::cipher;

namespace {

using Bytes = std::vector<std::uint8_t>;

// Restores the kernel the process started with.
struct KernelGuard {
    Kernel saved = ActiveKernel();
    ~KernelGuard() { ForceKernel(saved); }
};

Bytes transform(Kernel kernel, const IdeaKey& key, Bytes data, bool encrypt)
{
    ForceKernel(kernel);
    const std::size_t blocks = data.size() / kBlockSize;
    encrypt ? IdeaEncryptBlocks(key, data.data(), blocks) : IdeaDecryptBlocks(key, data.data(), blocks);
    return data;
}

// Keys that reach the multiplication's special cases: every subkey 0, every subkey 1, and random.
std::vector<KeyBuffer> keys()
{
    std::vector<KeyBuffer> result(4);
    result[1].fill(0);
    for (std::size_t i = 0; i < 16; i += 2) {
        result[1][i] = 1;
    }
    std::mt19937 generator(99);
    for (std::size_t k = 2; k < result.size(); ++k) {
        for (auto& b : result[k]) {
            b = static_cast<std::uint8_t>(generator());
        }
    }
    return result;
}

// Random blocks, then blocks whose words are only 0 and 1.
Bytes data(std::size_t blocks, std::uint32_t seed)
{
    std::mt19937 generator(seed);
    Bytes bytes(blocks * kBlockSize);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const bool special = i >= bytes.size() / 2;
        bytes[i] = special ? static_cast<std::uint8_t>((i % 2 == 0) ? generator() % 2 : 0)
                           : static_cast<std::uint8_t>(generator());
    }
    return bytes;
}

// The stack memory that a call at this depth gets, far deeper than any kernel's frames reach.
constexpr std::size_t kStackArea = 64 << 10;
// The stack grows down: the area's first bytes are its deepest, and no kernel call reaches this many.
constexpr std::size_t kUntouchedDepth = 16 << 10;

// A pattern no kernel writes: within any 16 bytes of it no two words are the same.
std::uint8_t paintAt(std::size_t at)
{
    return static_cast<std::uint8_t>(at * 7 + 1);
}

struct StackSeen {
    bool kernelRanHere = false; // some of the paint was overwritten
    bool deepEndPainted = false; // the area reaches below everything the kernel used
    bool broadcastSubkey = false; // a subkey broadcast across a 16-byte register
};

// Paints the area, or reads it back. One function does both so that both see the same bytes, and
// through a volatile pointer so that neither the painting nor the reading can be dropped. Reading
// what this frame never wrote is the point.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wuninitialized"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
[[gnu::noinline]] StackSeen paintOrReadStack(bool paint, const SubkeyTable& subkeys)
{
    alignas(64) volatile std::uint8_t stack[kStackArea];
    StackSeen seen;
    if (paint) {
        for (std::size_t at = 0; at < sizeof stack; ++at) {
            stack[at] = paintAt(at);
        }
        return seen;
    }
    seen.deepEndPainted = true;
    for (std::size_t at = 0; at + 16 <= sizeof stack; at += 16) {
        std::uint8_t bytes[16];
        bool painted = true;
        for (std::size_t i = 0; i < 16; ++i) {
            bytes[i] = stack[at + i];
            painted = painted && bytes[i] == paintAt(at + i);
        }
        seen.kernelRanHere = seen.kernelRanHere || !painted;
        if (at < kUntouchedDepth) {
            seen.deepEndPainted = seen.deepEndPainted && painted;
        }
        std::uint16_t words[8];
        std::memcpy(words, bytes, sizeof words);
        const bool broadcast = std::all_of(words, words + 8, [&](std::uint16_t w) { return w == words[0]; });
        if (broadcast && words[0] != 0 && std::find(subkeys.begin(), subkeys.end(), words[0]) != subkeys.end()) {
            seen.broadcastSubkey = true;
        }
    }
    return seen;
}
#pragma GCC diagnostic pop

#if defined(__SANITIZE_ADDRESS__)
#define VELTRIM_TEST_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VELTRIM_TEST_ASAN 1
#endif
#endif

// AddressSanitizer puts the frames of functions that hold arrays (a kernel's broadcast subkeys among
// them) on a stack of its own, far from the thread's stack that the test paints, where the test would
// find nothing whatever the kernel left. Its switch, read on entry to each function, is turned off
// while the kernel runs, so that the kernel's frames lie in the painted area as in the other builds.
// Returns the switch's previous state.
#ifdef VELTRIM_TEST_ASAN
extern "C" int __asan_option_detect_stack_use_after_return;
int setSanitizerStack(int on)
{
    return std::exchange(__asan_option_detect_stack_use_after_return, on);
}
#else
int setSanitizerStack(int on)
{
    return on;
}
#endif

[[gnu::noinline]] void encryptAtThisDepth(const IdeaKey& key, Bytes& data)
{
    const int sanitizerStack = setSanitizerStack(0);
    IdeaEncryptBlocks(key, data.data(), data.size() / kBlockSize);
    setSanitizerStack(sanitizerStack);
}

} // namespace

TEST(Kernels, EveryKernelGivesTheReferenceBytes)
{
    KernelGuard guard;
    std::vector<std::size_t> lengths;
    for (std::size_t n = 0; n <= 70; ++n) {
        lengths.push_back(n);
    }
    for (const std::size_t n : {95, 96, 97, 127, 128, 129, 191, 192, 255, 256, 257, 1000, 131072, 131073}) {
        lengths.push_back(n);
    }
    for (const Kernel kernel : {Kernel::Sse2, Kernel::Avx2, Kernel::Avx512}) {
        if (!KernelAvailable(kernel)) {
            continue;
        }
        for (const auto& keyBuffer : keys()) {
            IdeaKey key;
            key.keyBuffer = keyBuffer;
            IdeaComputeSubkeys(key);
            for (const std::size_t blocks : lengths) {
                const Bytes plain = data(blocks, static_cast<std::uint32_t>(blocks));
                for (const bool encrypt : {true, false}) {
                    ASSERT_EQ(transform(kernel, key, plain, encrypt), transform(Kernel::Scalar, key, plain, encrypt))
                        << KernelName(kernel) << ", " << blocks << " blocks, " << (encrypt ? "encrypt" : "decrypt");
                }
            }
        }
    }
}

TEST(Kernels, ChoiceAndForcing)
{
    KernelGuard guard;
    EXPECT_TRUE(KernelAvailable(Kernel::Scalar));
    EXPECT_TRUE(ForceKernel(Kernel::Scalar));
    EXPECT_EQ(ActiveKernel(), Kernel::Scalar);
    EXPECT_EQ(KernelNamed("avx2"), Kernel::Avx2);
    EXPECT_EQ(KernelNamed("neon"), std::nullopt);
}

// The kernels spread the subkeys over whole registers; no copy stays on the stack after a call. The
// stack is painted first, so that what is found there was written by the kernel and nothing older.
TEST(Kernels, NoSubkeyCopiesStayOnTheStack)
{
    const KernelGuard guard;
    IdeaKey key;
    IdeaSetPassword(key, "a password for the stack test");
    for (const Kernel kernel : {Kernel::Sse2, Kernel::Avx2, Kernel::Avx512}) {
        if (!ForceKernel(kernel)) {
            continue;
        }
        SCOPED_TRACE(std::string(KernelName(kernel)));
        Bytes bytes = data(256, 5);
        // Nothing between the painting and the reading but the kernel's call.
        paintOrReadStack(true, key.encryptSubkeys);
        encryptAtThisDepth(key, bytes);
        const StackSeen seen = paintOrReadStack(false, key.encryptSubkeys);
        EXPECT_TRUE(seen.kernelRanHere);
        EXPECT_TRUE(seen.deepEndPainted);
        EXPECT_FALSE(seen.broadcastSubkey);
    }
}
