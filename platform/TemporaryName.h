// Names for the temporaries that outputs are written under before they take their place.
#pragma once

#include <string>

namespace veltrim::platform {

inline constexpr const char* kTemporaryPrefix = ".veltrim-";

// A name, without a folder, that no other file in the destination's folder is likely to have:
// kTemporaryPrefix and twelve random hexadecimal digits.
std::string TemporaryFileName();

} // namespace veltrim::platform
