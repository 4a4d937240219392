#include "cipher/Password.h"

#include "platform/Error.h"
#include "platform/Utf8.h"

#include <array>
#include <cstdint>

namespace veltrim::cipher {

namespace {

// Code page 1251, bytes 0x80-0xBF; 0x98 is unassigned. Bytes 0xC0-0xFF are U+0410-U+044F in order,
// and bytes below 0x80 are ASCII.
constexpr std::array<char32_t, 64> kUpperHalf = {
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021, // 80
    0x20AC, 0x2030, 0x0409, 0x2039, 0x040A, 0x040C, 0x040B, 0x040F, // 88
    0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, // 90
    0x0000, 0x2122, 0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F, // 98
    0x00A0, 0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6, 0x00A7, // A0
    0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407, // A8
    0x00B0, 0x00B1, 0x0406, 0x0456, 0x0491, 0x00B5, 0x00B6, 0x00B7, // B0
    0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457, // B8
};

std::optional<std::uint8_t> toCp1251(char32_t c)
{
    if (c < 0x80) {
        return static_cast<std::uint8_t>(c);
    }
    if (c >= 0x0410 && c <= 0x044F) {
        return static_cast<std::uint8_t>(0xC0 + (c - 0x0410));
    }
    for (std::size_t i = 0; i < kUpperHalf.size(); ++i) {
        if (kUpperHalf[i] == c && c != 0) {
            return static_cast<std::uint8_t>(0x80 + i);
        }
    }
    return std::nullopt;
}

// Converts text into `bytes` (when given) up to the first character that cannot be converted, which
// it returns.
std::optional<char32_t> convert(std::string_view utf8, std::string* bytes)
{
    for (std::size_t pos = 0; pos < utf8.size();) {
        const char32_t c = platform::DecodeUtf8(utf8, pos);
        const auto byte = c == platform::kReplacementCharacter ? std::nullopt : toCp1251(c);
        if (!byte) {
            return c;
        }
        if (bytes != nullptr) {
            *bytes += static_cast<char>(*byte);
        }
    }
    return std::nullopt;
}

} // namespace

std::optional<char32_t> FindCharacterOutsideCp1251(std::string_view utf8)
{
    return convert(utf8, nullptr);
}

std::optional<std::string> Utf8ToCp1251(std::string_view utf8)
{
    std::string bytes;
    bytes.reserve(utf8.size());
    if (convert(utf8, &bytes)) {
        return std::nullopt;
    }
    return bytes;
}

std::string EncodeUtf8(char32_t c)
{
    std::string s;
    if (c < 0x80) {
        s += static_cast<char>(c);
    } else if (c < 0x800) {
        s += static_cast<char>(0xC0 | (c >> 6));
        s += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        s += static_cast<char>(0xE0 | (c >> 12));
        s += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        s += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        s += static_cast<char>(0xF0 | (c >> 18));
        s += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        s += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        s += static_cast<char>(0x80 | (c & 0x3F));
    }
    return s;
}

platform::SecretBytes PasswordFromUtf8(std::string_view utf8)
{
    // Reserved in full, since the output is never longer than the text: a string that grew would
    // leave copies of the password's beginning in freed memory.
    std::string bytes;
    bytes.reserve(utf8.size());
    if (const auto refused = convert(utf8, &bytes)) {
        platform::SecureZero(bytes.data(), bytes.size());
        throw Error("Пароль содержит символ «" + EncodeUtf8(*refused)
                    + "», которого нет в кодировке Windows-1251. "
                      "Используйте русские и латинские буквы, цифры и знаки препинания");
    }
    return platform::SecretBytes(std::move(bytes));
}

} // namespace veltrim::cipher
