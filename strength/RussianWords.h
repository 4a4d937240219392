// The Russian words that the password estimate knows, in code page 1251 and lower case: common
// passwords first, then a spelling dictionary's stems (Hunspell's Russian dictionary, from Debian's
// hunspell-ru: its licence is in the package's copyright file). Each word ends with a zero byte, and
// the list with an empty word.
#pragma once

namespace veltrim::strength {

extern const unsigned char kRussianWords[];

} // namespace veltrim::strength
