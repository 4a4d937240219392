// UTF-8 inside the program, UTF-16 at the system's interface.
#pragma once

#include <string>
#include <string_view>

namespace veltrim::platform {

std::wstring Widen(std::string_view text);
std::string Narrow(std::wstring_view text);

// The absolute form of `path` for the system's file functions: "\\?\" and the full path, so that
// long paths work and names such as "CON" or a trailing dot reach the file system as they are.
std::wstring SystemPath(std::string_view path);

} // namespace veltrim::platform
