#include "platform/QuotedName.h"

#include "platform/Utf8.h"

#include <atomic>

namespace veltrim::platform {

namespace {

std::atomic<bool> g_escapedForTerminal{false};

// One character of a text: its bytes, and whether a terminal shows it as text. A byte that begins no
// well-formed sequence stands alone.
struct Character {
    std::size_t length;
    bool printable;
    bool malformed;
};

Character characterAt(std::string_view text, std::size_t pos)
{
    const auto byte = static_cast<unsigned char>(text[pos]);
    if (byte < 0x80) {
        return {1, byte >= 0x20 && byte != 0x7F, false};
    }
    std::size_t end = pos;
    const char32_t c = DecodeUtf8(text, end);
    if (c == kReplacementCharacter && text.substr(pos, end - pos) != "\xEF\xBF\xBD") {
        return {1, false, true};
    }
    return {end - pos, c > 0x9F, false};
}

void appendEscape(std::string& out, unsigned char byte)
{
    static constexpr char kLetters[] = "abtnvfr"; // \a (7) to \r (13)
    out += '\\';
    if (byte >= 7 && byte <= 13) {
        out += kLetters[byte - 7];
    } else {
        out += static_cast<char>('0' + (byte >> 6));
        out += static_cast<char>('0' + ((byte >> 3) & 7));
        out += static_cast<char>('0' + (byte & 7));
    }
}

} // namespace

void SetNamesEscapedForTerminal(bool escaped)
{
    g_escapedForTerminal.store(escaped, std::memory_order_relaxed);
}

bool HasControlCharacters(std::string_view text)
{
    for (std::size_t pos = 0; pos < text.size();) {
        const Character character = characterAt(text, pos);
        if (!character.printable) {
            return true;
        }
        pos += character.length;
    }
    return false;
}

std::string ShellEscapedName(std::string_view name)
{
    // ls settles a name holding a single quote in a second pass that begins in the state where the
    // first one ended: after an escape, its first printable character is preceded by a stray "''".
    // This is written the same, so that the names read as they do in a listing. (Where that name
    // begins with a control character ls writes it without "$'" into the plain quotes, which would
    // read back as another name; the first escape opens its "$'" here as every other does.)
    bool endsInEscape = false;
    for (std::size_t pos = 0; pos < name.size();) {
        const Character character = characterAt(name, pos);
        endsInEscape = !character.printable;
        pos += character.length;
    }
    const bool strayQuotes = endsInEscape && name.find('\'') != std::string_view::npos && name.front() != '\''
                             && characterAt(name, 0).printable;

    std::string out = strayQuotes ? "'''" : "'";
    bool inEscapes = false; // within $'…'
    for (std::size_t pos = 0; pos < name.size();) {
        const Character character = characterAt(name, pos);
        if (name[pos] == '\'') {
            out += "'\\''";
            inEscapes = false;
        } else if (character.printable) {
            if (inEscapes) {
                out += "''";
                inEscapes = false;
            }
            out.append(name, pos, character.length);
        } else {
            if (!inEscapes) {
                out += "'$'";
                inEscapes = true;
            }
            for (std::size_t i = 0; i < character.length; ++i) {
                appendEscape(out, static_cast<unsigned char>(name[pos + i]));
            }
        }
        pos += character.length;
    }
    out += '\'';
    return out;
}

std::string QuotedName(std::string_view name)
{
    if (g_escapedForTerminal.load(std::memory_order_relaxed) && HasControlCharacters(name)) {
        return ShellEscapedName(name);
    }
    std::string quoted;
    quoted.reserve(name.size() + 2);
    quoted += '"';
    quoted += name;
    quoted += '"';
    return quoted;
}

std::string ShownName(std::string_view name)
{
    if (g_escapedForTerminal.load(std::memory_order_relaxed) && HasControlCharacters(name)) {
        return ShellEscapedName(name);
    }
    return std::string(name);
}

std::string EscapeControls(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    bool inEscapes = false;
    for (std::size_t pos = 0; pos < text.size();) {
        const Character character = characterAt(text, pos);
        const auto byte = static_cast<unsigned char>(text[pos]);
        if (character.printable || byte == '\n' || (character.malformed && byte >= 0xA0)) {
            if (inEscapes) {
                out += '\'';
                inEscapes = false;
            }
            out.append(text, pos, character.length);
        } else {
            if (!inEscapes) {
                out += "$'";
                inEscapes = true;
            }
            for (std::size_t i = 0; i < character.length; ++i) {
                appendEscape(out, static_cast<unsigned char>(text[pos + i]));
            }
        }
        pos += character.length;
    }
    if (inEscapes) {
        out += '\'';
    }
    return out;
}

} // namespace veltrim::platform
