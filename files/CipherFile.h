// Encrypting and decrypting one file into another: the step every page, dialog and command repeats.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace veltrim::files {

// Opens `source` for reading and creates or replaces `destination` (both unshared; a destination
// that is the source itself is refused before anything is written), then transforms the whole
// source into it with the password (code page 1251 bytes; empty copies). Throws Error when a file
// cannot be opened or created, or when the transformation stops short; the source is never changed.
// `progress`, when given, is told the number of bytes written so far as the work goes on.
using ProgressCallback = std::function<void(std::int64_t bytesWritten)>;
void EncryptFile(const std::string& source, const std::string& destination, std::string_view password,
                 const ProgressCallback& progress = {});
void DecryptFile(const std::string& source, const std::string& destination, std::string_view password,
                 const ProgressCallback& progress = {});

} // namespace veltrim::files
