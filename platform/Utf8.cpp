/*
 * Decodes UTF-8 one sequence at a time; the check for well-formed text runs the same decoder and
 * stops at the first failure.
 */
#include "platform/Utf8.h"

#include <cstdint>

namespace veltrim::platform {

// pos must be below text.size(), since the lead byte is read unchecked.
char32_t DecodeUtf8(std::string_view text, std::size_t& pos)
{
    const auto lead = static_cast<std::uint8_t>(text[pos++]);
    if (lead < 0x80) {
        return lead;
    }
    int length = 0;
    char32_t c = 0;
    if ((lead & 0xE0) == 0xC0) {
        length = 1;
        c = lead & 0x1F;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 2;
        c = lead & 0x0F;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 3;
        c = lead & 0x07;
    } else {
        return kReplacementCharacter;
    }
    for (int i = 0; i < length; ++i) {
        // The byte that breaks a sequence is not consumed: C3 41 gives U+FFFD, and the next call
        // returns 0x41.
        if (pos >= text.size() || (static_cast<std::uint8_t>(text[pos]) & 0xC0) != 0x80) {
            return kReplacementCharacter;
        }
        c = c << 6 | (static_cast<std::uint8_t>(text[pos++]) & 0x3F);
    }
    // Indexed by the number of continuation bytes: C0 80 decodes to 0, below 0x80, so it is
    // overlong.
    constexpr char32_t kSmallest[] = {0, 0x80, 0x800, 0x10000};
    if (c < kSmallest[length] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
        return kReplacementCharacter;
    }
    return c;
}

bool IsUtf8(std::string_view text)
{
    for (std::size_t pos = 0; pos < text.size();) {
        const std::size_t at = pos;
        // U+FFFD itself is well-formed: only a sequence that decodes to it otherwise is not.
        if (DecodeUtf8(text, pos) == kReplacementCharacter && text.substr(at, pos - at) != "\xEF\xBF\xBD") {
            return false;
        }
    }
    return true;
}

} // namespace veltrim::platform
