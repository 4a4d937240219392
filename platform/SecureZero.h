#pragma once

#include <cstddef>

namespace veltrim::platform {

// Overwrites memory with zeros in a way the compiler may not drop as a dead store.
void SecureZero(void* data, std::size_t size) noexcept;

} // namespace veltrim::platform
