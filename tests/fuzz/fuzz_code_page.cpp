// Typed passwords into code page 1251, against the C library's own tables (iconv) both ways.
#include "FuzzCheck.h"

#include "cipher/Password.h"
#include "platform/Error.h"

#include <iconv.h>

#include <optional>

using namespace veltrim;
using fuzz::require;

namespace {

// The whole text converted by iconv, or nothing when it refuses any of it.
std::optional<std::string> systemConvert(iconv_t cd, std::string_view text)
{
    // Both descriptors live through all runs, and a conversion refused midway can leave state
    // behind; null buffers put this one back to its initial state.
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    std::string in(text);
    // A CP1251 byte becomes at most three UTF-8 bytes and the other direction never grows, so
    // iconv cannot stop for lack of output.
    std::string out(in.size() * 4 + 4, '\0');
    char* inPtr = in.data();
    char* outPtr = out.data();
    std::size_t inLeft = in.size(), outLeft = out.size();
    // Any character replaced rather than converted counts as refused.
    if (iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft) != 0 || inLeft != 0) {
        return std::nullopt;
    }
    // outLeft counts the unused bytes: the two-byte "Я" gets a buffer of 12, iconv writes one, 11
    // are left and the result is cut to 1.
    out.resize(out.size() - outLeft);
    return out;
}

iconv_t toCp1251 = iconv_open("CP1251", "UTF-8");
iconv_t fromCp1251 = iconv_open("UTF-8", "CP1251");

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    require(toCp1251 != reinterpret_cast<iconv_t>(-1) && fromCp1251 != reinterpret_cast<iconv_t>(-1),
            "iconv knows CP1251");
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto bytes = cipher::Utf8ToCp1251(text);
    const auto refused = cipher::FindCharacterOutsideCp1251(text);
    require(bytes.has_value() != refused.has_value(), "a text is either converted or has a refused character");
    // Comparing the optionals checks refusals too: both must be empty, or hold the same bytes.
    require(bytes == systemConvert(toCp1251, text), "the conversion agrees with iconv");

    if (bytes) {
        require(systemConvert(fromCp1251, *bytes) == std::string(text),
                "an accepted password round-trips through the table");
        require(std::string_view(cipher::PasswordFromUtf8(text).view()) == *bytes,
                "the engine gets the converted bytes");
        return 0;
    }
    // U+FFFD, the Unicode replacement character, skips the iconv check; the message check below
    // still applies to it.
    if (*refused != 0xFFFD) {
        require(!systemConvert(toCp1251, cipher::EncodeUtf8(*refused)), "a refused character is outside the code page");
    }
    try {
        (void)cipher::PasswordFromUtf8(text);
        // require aborts instead of throwing, so the catch below cannot swallow this failure.
        require(false, "a password with a refused character is refused");
    } catch (const Error& e) {
        require(std::string_view(e.what()).find("«" + cipher::EncodeUtf8(*refused) + "»") != std::string_view::npos,
                "the refusal names the character");
    }
    return 0;
}
