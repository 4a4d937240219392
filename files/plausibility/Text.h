// The rule for short texts.
//
// A short file holds too few blocks for the structure to reach the bound: even ASCII text needs
// about four. Refusing every short file would make the third mode of the quick decryption dialog
// useless for short notes, its likeliest short files; so a file whose full blocks are text
// throughout, in UTF-8 (of which ASCII is part) or UTF-16, and all different, is taken as
// plausible. The characters are those of Latin and Cyrillic writing with common punctuation, which
// keeps the chance that random bytes pass for UTF-8 text at about 1/1000 for one block, 10^-6 for
// two and 10^-9 for three, and for UTF-16 text below 10^-7 for one. Blocks that repeat would let a
// long file pass on the chance of its few distinct blocks (a file of zeros decrypts under a wrong
// password into one random block, repeated), so they exclude the rule. A short file that is not
// such text (or that is in a single-byte Cyrillic code page, where random bytes fall among the
// letters two times in three) keeps its encrypted copy: wiping it by mistake loses the file, while
// keeping it costs only a decryption in another mode.
#pragma once

#include "files/plausibility/Bytes.h"

namespace veltrim::files::plausibility {

// Whether `blocks` are such text throughout, in UTF-8 or in UTF-16 of either byte order.
bool ReadsAsText(Bytes blocks);

} // namespace veltrim::files::plausibility
