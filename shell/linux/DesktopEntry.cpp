/*
 * Turns plain text into the quoted or escaped forms that desktop files, POSIX shells and XML
 * expect, and takes an Exec line apart again. An Exec value goes through two layers:
 * QuoteDesktopExecArgument quotes an argument, then EscapeDesktopString escapes the assembled
 * line. Reading runs the other way, so the string escapes must be undone before SplitDesktopExec
 * sees the line. The functions share no state.
 */
#include "shell/linux/DesktopEntry.h"

#include "platform/Utf8.h"

namespace veltrim::shell {

// `a$b%` comes out as `"a\$b%%"`. A field code such as %f has to be added outside this call, or
// its percent sign is doubled and it becomes plain text.
std::string QuoteDesktopExecArgument(std::string_view argument)
{
    std::string quoted = "\"";
    for (const char c : argument) {
        if (c == '"' || c == '`' || c == '$' || c == '\\') {
            quoted += '\\';
        } else if (c == '%') {
            quoted += '%';
        }
        quoted += c;
    }
    quoted += '"';
    return quoted;
}

std::string EscapeDesktopString(std::string_view value)
{
    std::string escaped;
    for (const char c : value) {
        // Readers drop blanks at the start of a value: a leading one is written as its escape.
        if (c == ' ' && escaped.empty()) {
            // The test on `escaped` holds for the first character alone: two leading blanks become
            // `\s` and a plain blank.
            escaped += "\\s";
            continue;
        }
        switch (c) {
        case '\\': escaped += "\\\\"; break;
        case '\n': escaped += "\\n"; break;
        case '\t': escaped += "\\t"; break;
        case '\r': escaped += "\\r"; break;
        default: escaped += c;
        }
    }
    return escaped;
}

std::vector<std::string> SplitDesktopExec(std::string_view exec)
{
    std::vector<std::string> arguments;
    std::string current;
    bool inArgument = false;
    bool quoted = false;
    for (std::size_t i = 0; i < exec.size(); ++i) {
        const char c = exec[i];
        if (quoted) {
            // A backslash makes the next character literal, so `\"` does not close the quotes; one
            // at the very end is kept as text.
            if (c == '\\' && i + 1 < exec.size()) {
                current += exec[++i];
            } else if (c == '"') {
                quoted = false;
            } else if (c == '%' && i + 1 < exec.size() && exec[i + 1] == '%') {
                current += exec[++i];
            } else {
                current += c;
            }
        } else if (c == ' ' || c == '\t') {
            if (inArgument) {
                arguments.push_back(current);
                current.clear();
                inArgument = false;
            }
        } else {
            // Set before the quote is looked at, so that `""` still yields an empty argument.
            inArgument = true;
            if (c == '"') {
                quoted = true;
            } else if (c == '%' && i + 1 < exec.size() && exec[i + 1] == '%') {
                current += exec[++i];
            } else {
                current += c;
            }
        }
    }
    if (inArgument) {
        arguments.push_back(current);
    }
    return arguments;
}

bool IsLaunchablePath(std::string_view program)
{
    return !program.empty() && program.find_first_of(kUnlaunchableCharacters) == std::string_view::npos
           && platform::IsUtf8(program);
}

std::string QuoteShellArgument(std::string_view argument)
{
    std::string quoted = "'";
    for (const char c : argument) {
        if (c == '\'') {
            // Nothing can be escaped inside single quotes: close them, add an escaped quote,
            // reopen. `it's` becomes `'it'\''s'`.
            quoted += "'\\''";
        } else {
            quoted += c;
        }
    }
    quoted += '\'';
    return quoted;
}

std::string EscapeXml(std::string_view text)
{
    std::string escaped;
    for (const char c : text) {
        switch (c) {
        case '&': escaped += "&amp;"; break;
        case '<': escaped += "&lt;"; break;
        case '>': escaped += "&gt;"; break;
        case '"': escaped += "&quot;"; break;
        case '\'': escaped += "&apos;"; break;
        // A reader turns a raw CR into a line feed, as XML's line-end rule says; a reference stays.
        case '\r': escaped += "&#13;"; break;
        default: escaped += c;
        }
    }
    return escaped;
}

} // namespace veltrim::shell
