// Quoting for values of freedesktop Desktop Entry files, so that no path can change a command.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace veltrim::shell {

// One argument of an Exec key in double quotes: `"`, `` ` ``, `$` and `\` get a backslash, and `%`
// is doubled so that it is not taken for a field code.
std::string QuoteDesktopExecArgument(std::string_view argument);

// The escapes of a Desktop Entry string value (`\` `\n` `\t` `\r`, and `\s` for a leading blank),
// applied to a whole value when it is written into a file. Readers undo them before they split an
// Exec line into arguments.
std::string EscapeDesktopString(std::string_view value);

// Splits an Exec value (after EscapeDesktopString has been undone) into its arguments, undoing the
// quoting of QuoteDesktopExecArgument; field codes such as %f are kept as they stand.
std::vector<std::string> SplitDesktopExec(std::string_view exec);

// Characters that no Exec line can carry to every launcher: the Desktop Entry rules forbid "=" in
// the program's path, GLib and KIO fail on "%", and a character that has to be written with a
// backslash reaches GLib and KIO unescaped but Thunar, which reads the value without its escapes,
// with the backslash still in it.
inline constexpr std::string_view kUnlaunchableCharacters = "%=\"`$\\\n\t\r";

// Whether launchers can run a program at this path from an Exec line: none of those characters, and
// UTF-8 only, since desktop files and Thunar's XML hold UTF-8 (GLib refuses the whole value
// otherwise).
bool IsLaunchablePath(std::string_view program);

// One argument for a POSIX shell, in single quotes.
std::string QuoteShellArgument(std::string_view argument);

// Text for XML character data or attribute values; a CR is written as a reference, so that it is
// read back as a CR.
std::string EscapeXml(std::string_view text);

} // namespace veltrim::shell
