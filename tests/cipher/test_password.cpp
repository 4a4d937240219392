#include "cipher/Password.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#ifdef _WIN32
#include "platform/windows/WideText.h"
#include "platform/windows/WinApi.h"
#else
#include <iconv.h>
#endif

using namespace veltrim::cipher;

namespace {

#ifdef _WIN32
// The system's own table for code page 1251, as an independent reference; without best-fit
// mappings, which would turn letters it lacks into others.
std::optional<std::string> systemCp1251(const std::string& utf8)
{
    const std::wstring wide = veltrim::platform::Widen(utf8);
    char out[16] = {};
    BOOL substituted = FALSE;
    const int length = ::WideCharToMultiByte(1251, WC_NO_BEST_FIT_CHARS, wide.data(), static_cast<int>(wide.size()),
                                             out, sizeof out, nullptr, &substituted);
    if (length <= 0 || substituted) {
        return std::nullopt;
    }
    return std::string(out, static_cast<std::size_t>(length));
}
#else
// The C library's own table for code page 1251, as an independent reference.
std::optional<std::string> systemCp1251(const std::string& utf8)
{
    iconv_t cd = iconv_open("CP1251", "UTF-8");
    if (cd == reinterpret_cast<iconv_t>(-1)) {
        return std::nullopt;
    }
    std::string in = utf8;
    std::string out(16, '\0');
    char* inPtr = in.data();
    char* outPtr = out.data();
    std::size_t inLeft = in.size(), outLeft = out.size();
    const std::size_t rc = iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft);
    iconv_close(cd);
    if (rc == static_cast<std::size_t>(-1) || rc > 0) {
        return std::nullopt;
    }
    out.resize(out.size() - outLeft);
    return out;
}
#endif

} // namespace

TEST(Password, CyrillicGivesTheWindowsBytes)
{
    EXPECT_EQ(Utf8ToCp1251("Пароль"), std::string("\xCF\xE0\xF0\xEE\xEB\xFC"));
    EXPECT_EQ(Utf8ToCp1251("ЁёЯя №1 «x»"), std::string("\xA8\xB8\xDF\xFF \xB9"
                                                       "1 \xABx\xBB"));
    EXPECT_EQ(Utf8ToCp1251("Ab c 1!"), std::string("Ab c 1!"));
    EXPECT_EQ(Utf8ToCp1251(""), std::string());
}

TEST(Password, CharactersOutsideTheCodePageAreRefused)
{
    struct Case {
        const char* text;
        char32_t found;
    };
    const Case cases[] = {
        {"日本", U'日'},
        {"abc€ä", U'ä'}, // the euro sign converts, a-umlaut does not
        {"ok\U0001F600", U'\U0001F600'}, // an emoji, beyond 16 bits
        {"bad\xC0\xAF", U'\uFFFD'}, // an overlong encoding of "/"
        {"cut\xD0", U'\uFFFD'},
        {"\xED\xA0\x80", U'\uFFFD'}, // a surrogate
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(FindCharacterOutsideCp1251(c.text), c.found);
        EXPECT_EQ(Utf8ToCp1251(c.text), std::nullopt);
    }
    EXPECT_EQ(FindCharacterOutsideCp1251("Вельтрим 2026"), std::nullopt);
}

TEST(Password, AgreesWithTheSystemTableForEveryCharacter)
{
    ASSERT_TRUE(systemCp1251("A").has_value()) << "the system lacks code page 1251";
    int converted = 0;
    for (char32_t c = 1; c < 0x30000; ++c) {
        if (c >= 0xD800 && c <= 0xDFFF) {
            continue;
        }
        const std::string text = EncodeUtf8(c);
#ifdef _WIN32
        // Windows's table maps the unassigned byte 0x98 to the control character U+0098 and back.
        // Nobody types it; the program refuses it as a character without a place in the code page.
        if (c == 0x98) {
            EXPECT_EQ(Utf8ToCp1251(text), std::nullopt);
            continue;
        }
#endif
        const auto expected = systemCp1251(text);
        ASSERT_EQ(Utf8ToCp1251(text), expected) << "U+" << std::hex << static_cast<std::uint32_t>(c);
        converted += expected.has_value();
    }
    // 127 ASCII characters after NUL and 127 of the upper half (0x98 is unassigned).
    EXPECT_EQ(converted, 127 + 127);
}
