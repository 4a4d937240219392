// Encrypting and decrypting one file into another: the step every page, dialog and command repeats.
#pragma once

#include <string>
#include <string_view>

namespace veltrim::files {

// Opens `source` for reading and creates or replaces `destination` (both unshared; a destination
// that is the source itself is refused before anything is written), then transforms the whole
// source into it with the password (code page 1251 bytes; empty copies). Throws Error when a file
// cannot be opened or created, or when the transformation stops short; the source is never changed.
void EncryptFile(const std::string& source, const std::string& destination, std::string_view password);
void DecryptFile(const std::string& source, const std::string& destination, std::string_view password);

} // namespace veltrim::files
