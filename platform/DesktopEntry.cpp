/*
 * Two escaping passes for text bound for a Desktop Entry: an argument is quoted first, then the
 * whole value is escaped, since readers undo them in the reverse order.
 */
#include "platform/DesktopEntry.h"

namespace veltrim::platform {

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
        switch (c) {
        // A backslash in a quoted argument thus ends up as four: quoting makes two, and this
        // doubles each.
        case '\\': escaped += "\\\\"; break;
        case '\n': escaped += "\\n"; break;
        case '\t': escaped += "\\t"; break;
        case '\r': escaped += "\\r"; break;
        default: escaped += c;
        }
    }
    return escaped;
}

} // namespace veltrim::platform
