// Passwords reach the engine as bytes of the Windows Cyrillic code page (1251), so that a file
// encrypted on Windows with a Cyrillic password opens here with the same password.
#pragma once

#include "platform/Secret.h"

#include <optional>
#include <string>
#include <string_view>

namespace veltrim::cipher {

// The first character of UTF-8 text that code page 1251 cannot represent; U+FFFD stands for bytes
// that are not valid UTF-8. Nothing when every character converts.
std::optional<char32_t> FindCharacterOutsideCp1251(std::string_view utf8);

// The text as code page 1251 bytes, or nothing when FindCharacterOutsideCp1251 finds a character.
// Refusing such text, rather than mapping it to a substitute, keeps different passwords different.
std::optional<std::string> Utf8ToCp1251(std::string_view utf8);

// One character as UTF-8.
std::string EncodeUtf8(char32_t c);

// The password for the engine from typed UTF-8 text. Throws Error, with a message that names the
// first character the code page lacks, when the text cannot be converted.
platform::SecretBytes PasswordFromUtf8(std::string_view utf8);

} // namespace veltrim::cipher
