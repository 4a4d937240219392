/*
 * Picks the block kernel for the whole process and keeps the choice in one atomic. The first call
 * that touches it, ActiveKernel or a successful ForceKernel, reads the environment and probes the
 * processor; later calls only load or replace the value.
 */
#include "cipher/IdeaKernels.h"

#include <atomic>
#include <cstdlib>

namespace veltrim::cipher {

namespace {

Kernel bestAvailable()
{
    // Widest first, since the first available kernel wins.
    for (const Kernel kernel : {Kernel::Avx512, Kernel::Avx2, Kernel::Sse2}) {
        if (KernelAvailable(kernel)) {
            return kernel;
        }
    }
    return Kernel::Scalar;
}

Kernel initialKernel()
{
    // An unknown or unavailable name is ignored without a message, and the best kernel is used.
    if (const char* named = std::getenv("VELTRIM_KERNEL")) {
        if (const auto kernel = KernelNamed(named); kernel && KernelAvailable(*kernel)) {
            return *kernel;
        }
    }
    return bestAvailable();
}

std::atomic<Kernel>& activeKernel()
{
    // A function-local static is initialised once even when threads race here, so later changes to
    // the environment have no effect.
    static std::atomic<Kernel> kernel{initialKernel()};
    return kernel;
}

} // namespace

bool KernelAvailable(Kernel kernel)
{
    switch (kernel) {
    case Kernel::Scalar: return true;
#if VELTRIM_X86_KERNELS
    case Kernel::Sse2: return __builtin_cpu_supports("sse2");
    case Kernel::Avx2: return __builtin_cpu_supports("avx2");
    case Kernel::Avx512: return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw");
#else
    default: return false;
#endif
    }
    return false;
}

Kernel ActiveKernel()
{
    return activeKernel().load(std::memory_order_relaxed);
}

bool ForceKernel(Kernel kernel)
{
    if (!KernelAvailable(kernel)) {
        return false;
    }
    // Relaxed order suffices because the value publishes no other data.
    activeKernel().store(kernel, std::memory_order_relaxed);
    return true;
}

std::string_view KernelName(Kernel kernel)
{
    switch (kernel) {
    case Kernel::Scalar: return "scalar";
    case Kernel::Sse2: return "sse2";
    case Kernel::Avx2: return "avx2";
    case Kernel::Avx512: return "avx512";
    }
    return "?";
}

std::optional<Kernel> KernelNamed(std::string_view name)
{
    // The match is exact and case-sensitive: "avx2" is found, "AVX2" is not.
    for (const Kernel kernel : {Kernel::Scalar, Kernel::Sse2, Kernel::Avx2, Kernel::Avx512}) {
        if (KernelName(kernel) == name) {
            return kernel;
        }
    }
    return std::nullopt;
}

} // namespace veltrim::cipher
