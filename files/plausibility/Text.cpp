#include "files/plausibility/Text.h"

#include <cstdint>

namespace veltrim::files::plausibility {

namespace {

bool noteCharacter(std::uint32_t c)
{
    return (c >= 0x20 && c <= 0x7E) || c == '\t' || c == '\n' || c == '\r' || c == '\f' || (c >= 0xA0 && c <= 0x24F)
           || (c >= 0x400 && c <= 0x4FF) || (c >= 0x2000 && c <= 0x206F) || (c >= 0x20A0 && c <= 0x20BF) || c == 0x2116
           || c == 0xFEFF;
}

bool utf8Text(Bytes s)
{
    std::size_t i = 0;
    while (i < s.size()) {
        const std::uint8_t lead = at(s, i);
        // The first bytes of the characters above: Latin, Cyrillic, then punctuation and the BOM.
        std::size_t length = 1;
        if ((lead >= 0xC2 && lead <= 0xC9) || (lead >= 0xD0 && lead <= 0xD3)) {
            length = 2;
        } else if (lead == 0xE2 || lead == 0xEF) {
            length = 3;
        } else if (lead >= 0x80) {
            return false;
        }
        std::uint32_t c = lead & (0xFF >> (length == 1 ? 1 : length + 1));
        std::size_t k = 1;
        for (; k < length && i + k < s.size(); ++k) {
            if ((at(s, i + k) & 0xC0) != 0x80) {
                return false;
            }
            c = c << 6 | (at(s, i + k) & 0x3F);
        }
        // A character cut by the end of the blocks judged goes on in bytes not looked at.
        if (k == length && !noteCharacter(c)) {
            return false;
        }
        i += length;
    }
    return true;
}

bool utf16Text(Bytes s, bool bigEndian)
{
    for (std::size_t i = 0; i + 1 < s.size(); i += 2) {
        if (!noteCharacter(bigEndian ? be16(s, i) : le16(s, i))) {
            return false;
        }
    }
    return true;
}

} // namespace

bool ReadsAsText(Bytes blocks)
{
    return utf8Text(blocks) || utf16Text(blocks, false) || utf16Text(blocks, true);
}

} // namespace veltrim::files::plausibility
