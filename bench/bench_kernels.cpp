// Throughput of the block kernels in cache, one core.
#include "cipher/IDEA.h"
#include "cipher/IdeaKernels.h"

#include <benchmark/benchmark.h>

#include <vector>

using namespace veltrim::cipher;

namespace {

void runKernel(benchmark::State& state, Kernel kernel, bool encrypt)
{
    // Skipping here keeps a kernel the processor lacks from being reported with another kernel's
    // speed.
    if (!ForceKernel(kernel)) {
        state.SkipWithError("not available on this processor");
        return;
    }
    IdeaKey key;
    IdeaSetPassword(key, "benchmark password");
    std::vector<std::uint8_t> data(static_cast<std::size_t>(state.range(0)), 0x5A);
    // A block is four 16-bit words, so 65536 bytes make 8192 blocks with no remainder.
    const std::size_t blocks = data.size() / kBlockSize;
    for (auto _ : state) {
        // Works in place: each iteration takes the previous one's output as input, so no refill is
        // timed.
        encrypt ? IdeaEncryptBlocks(key, data.data(), blocks) : IdeaDecryptBlocks(key, data.data(), blocks);
        // Together with ClobberMemory this makes the compiler treat the buffer as read, so the
        // stores cannot be dropped.
        benchmark::DoNotOptimize(data.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
}

} // namespace

// The argument reaches runKernel as state.range(0), the buffer size in bytes: 64 << 10 = 65536.
BENCHMARK_CAPTURE(runKernel, scalar_encrypt, Kernel::Scalar, true)->Arg(64 << 10);
BENCHMARK_CAPTURE(runKernel, scalar_decrypt, Kernel::Scalar, false)->Arg(64 << 10);
BENCHMARK_CAPTURE(runKernel, sse2_encrypt, Kernel::Sse2, true)->Arg(64 << 10);
BENCHMARK_CAPTURE(runKernel, sse2_decrypt, Kernel::Sse2, false)->Arg(64 << 10);
BENCHMARK_CAPTURE(runKernel, avx2_encrypt, Kernel::Avx2, true)->Arg(64 << 10);
BENCHMARK_CAPTURE(runKernel, avx2_decrypt, Kernel::Avx2, false)->Arg(64 << 10);
BENCHMARK_CAPTURE(runKernel, avx512_encrypt, Kernel::Avx512, true)->Arg(64 << 10);
BENCHMARK_CAPTURE(runKernel, avx512_decrypt, Kernel::Avx512, false)->Arg(64 << 10);

BENCHMARK_MAIN();
