// How encrypted and plain files are tied together by name, and the path a quick dialog works on.
#pragma once

#include <string>
#include <string_view>

namespace veltrim::files {

// Compared byte for byte: ".CIPHERED" is another text.
inline constexpr std::string_view kCipheredExtension = ".ciphered";

// The name an encrypted copy of `path` gets: the path with ".ciphered" appended, always.
std::string EncryptedName(std::string_view path);

// The plain name of an encrypted file: every ".ciphered" removed, anywhere in the path, including
// occurrences that only form once an earlier one is removed.
std::string StripCipheredExtension(std::string_view path);

// The one path a quick dialog acts on: the joined command line without its final blank.
std::string QuickDialogPath(std::string_view commandLinePath);

// The absolute form of `path` with every existing component spelt as its directory stores it; a
// component that cannot be found stays as it is. A final separator is dropped, except for the root.
std::string RestoreLongName(std::string_view path);

} // namespace veltrim::files
