// The block kernels behind IdeaEncryptBlocks and IdeaDecryptBlocks, and the choice among them.
#pragma once

#include "cipher/IDEA.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace veltrim::cipher {

enum class Kernel { Scalar, Sse2, Avx2, Avx512 };

// The kernel in use: the best the processor offers, unless VELTRIM_KERNEL (scalar, sse2, avx2, avx512)
// or ForceKernel says otherwise.
Kernel ActiveKernel();
// Whether this processor and build can run a kernel.
bool KernelAvailable(Kernel kernel);
// Makes every later block operation use `kernel`; for tests and benchmarks. False when unavailable.
bool ForceKernel(Kernel kernel);
std::string_view KernelName(Kernel kernel);
std::optional<Kernel> KernelNamed(std::string_view name);

// Each runs the rounds over as many whole groups as fit (8 blocks for SSE2) and
// returns the number of blocks done (16 for AVX2, 32 for AVX-512); the caller finishes the rest.
std::size_t IdeaRunRoundsSse2(std::uint8_t* data, std::size_t blockCount, const SubkeyTable& subkeys);
std::size_t IdeaRunRoundsAvx2(std::uint8_t* data, std::size_t blockCount, const SubkeyTable& subkeys);
std::size_t IdeaRunRoundsAvx512(std::uint8_t* data, std::size_t blockCount, const SubkeyTable& subkeys);

} // namespace veltrim::cipher
