// How encrypted and plain files are tied together by name, and the path a quick dialog works on.
#pragma once

#include "files/CipheredExtension.h"
#include "files/QuickDialogPath.h"

#include <optional>
#include <string>
#include <string_view>

namespace veltrim::files {

// Whether the file's own name ends in ".ciphered".
bool HasCipheredExtension(std::string_view path);

// The name an encrypted copy of `path` gets: the path with ".ciphered" appended, always.
std::string EncryptedName(std::string_view path);

// The plain name of an encrypted file: every ".ciphered" removed from the file's own name, including
// occurrences that only form once an earlier one is removed. The folders of the path keep theirs.
std::string StripCipheredExtension(std::string_view path);

// Where the file's own name begins in `path`: after its last separator.
std::size_t FileNameStart(std::string_view path);

// The absolute form of `path` with every existing component spelt as its directory stores it; a
// component that cannot be found stays as it is. A final separator is dropped, except for the root.
std::string RestoreLongName(std::string_view path);

// The refusal of a path that the system and its text take to different places (a ".." after a
// symbolic link; an empty path, which the text would take to the current folder and the system to
// nothing): nothing is destroyed or written there. Nothing for an ordinary path.
std::optional<std::string> AmbiguousPathText(std::string_view path);

} // namespace veltrim::files
