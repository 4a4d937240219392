// The extension that marks an encrypted file. A header alone, so that what only needs the name (the
// start mode, the file type) does not link the batch module and the cipher behind it.
#pragma once

#include <string_view>

namespace veltrim::files {

// Compared byte for byte: ".CIPHERED" is another text.
inline constexpr std::string_view kCipheredExtension = ".ciphered";

} // namespace veltrim::files
