// Quoting for values of freedesktop Desktop Entry files, so that no path can change a command.
#pragma once

#include <string>
#include <string_view>

namespace veltrim::platform {

// One argument of an Exec key in double quotes: `"`, `` ` ``, `$` and `\` get a backslash, and `%`
// is doubled so that it is not taken for a field code.
std::string QuoteDesktopExecArgument(std::string_view argument);

// The escapes of a Desktop Entry string value (`\` `\n` `\t` `\r`), applied to a whole value when it
// is written into a file. Readers undo them before they split an Exec line into arguments.
std::string EscapeDesktopString(std::string_view value);

} // namespace veltrim::platform
