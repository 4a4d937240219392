// UTF-8 as the platform's text: paths and typed text arrive in it, desktop files and XML hold it.
#pragma once

#include <cstddef>
#include <string_view>

namespace veltrim::platform {

// What a malformed sequence decodes to.
inline constexpr char32_t kReplacementCharacter = 0xFFFD;

// Decodes one UTF-8 sequence at text[pos], advancing pos past it; kReplacementCharacter for a
// malformed, overlong or surrogate sequence (pos then stands after the bytes it looked at).
char32_t DecodeUtf8(std::string_view text, std::size_t& pos);

// Whether the bytes are well-formed UTF-8.
bool IsUtf8(std::string_view text);

} // namespace veltrim::platform
