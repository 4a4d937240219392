// Names of files in the texts the user is shown. A name may hold any byte but "/" and NUL: a line
// break would forge a line of its own, and an escape sequence would clear the screen or retitle the
// window, if the name reached a terminal as it is.
#pragma once

#include <string>
#include <string_view>

namespace veltrim::platform {

// Whether names with control characters are shown in their escaped form: for the whole process, off
// until a program that writes to a terminal turns it on at its start. The window shows any text as
// text and keeps the names as they are.
void SetNamesEscapedForTerminal(bool escaped);

// Whether the text holds a character that a terminal may take as a control rather than show: one
// of C0 (a line break, ESC and the like), DEL, a C1 control encoded in UTF-8 (U+0080–U+009F), or a
// byte that begins no well-formed UTF-8 sequence.
bool HasControlCharacters(std::string_view text);

// The name as the shell would read it back, in single quotes, each run of control characters in a
// $'…' part ("\n", "\033", one octal escape per byte of a C1 control or malformed sequence): the form
// that GNU ls writes with --quoting-style=shell-escape when a name holds such characters.
std::string ShellEscapedName(std::string_view name);

// A name in a message: "name" in double quotes, or, when it has control characters and names are
// escaped for the terminal, the escaped form alone.
std::string QuotedName(std::string_view name);

// The same without the double quotes: the name as it is, or its escaped form.
std::string ShownName(std::string_view name);

// Text for a terminal with every control character left in it escaped as in ShellEscapedName, except
// the line feeds that part its lines; a byte of a malformed sequence stays when a terminal cannot
// take it as a control (0xA0 and above, such as a system text in a legacy code page).
std::string EscapeControls(std::string_view text);

} // namespace veltrim::platform
