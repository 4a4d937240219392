// The Russian words that the password estimate knows, in UTF-8: common passwords first, then a
// spelling dictionary's stems (Hunspell's Russian dictionary, from Debian's hunspell-ru: its licence
// is in the package's copyright file). Ends with nullptr.
#pragma once

namespace veltrim::strength {

extern const char* const kRussianWords[];

} // namespace veltrim::strength
