// What the format cannot hide. It encrypts whole blocks of 8 bytes and leaves the last (length mod 8)
// bytes as they are, so a file of 1 to 7 bytes is written unchanged and reads without the password.
// Such a file is never called encrypted, and its source is never destroyed as if its copy kept it.
// An empty file has nothing to hide.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace veltrim::files {

bool LeftReadable(std::int64_t size);

// "Файл … короче 8 байт и записан в … без шифрования: …", a sentence without its full stop.
std::string UnprotectedFileText(const std::string& source, const std::string& copy);

// How many files of a batch were written without encryption, and why, as two sentences without the
// final full stop.
std::string UnprotectedCountText(std::size_t files);

// The way to have such a file encrypted, a sentence without its full stop.
std::string ProtectionHintText();

} // namespace veltrim::files
