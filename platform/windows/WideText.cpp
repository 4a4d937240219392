/*
 * Converts between UTF-8 and UTF-16 and builds the path form given to system calls. Both
 * conversions return an empty string for empty input or input longer than INT_MAX units.
 */
#include "platform/windows/WideText.h"

#include "platform/Paths.h"
#include "platform/windows/WinApi.h"

#include <climits>

namespace veltrim::platform {

std::wstring Widen(std::string_view text)
{
    if (text.empty() || text.size() > INT_MAX) {
        return {};
    }
    const int length = static_cast<int>(text.size());
    // The first call only measures; with an explicit length no terminating null is counted.
    const int wide = ::MultiByteToWideChar(CP_UTF8, 0, text.data(), length, nullptr, 0);
    std::wstring result(static_cast<std::size_t>(wide), L'\0');
    ::MultiByteToWideChar(CP_UTF8, 0, text.data(), length, result.data(), wide);
    return result;
}

std::string Narrow(std::wstring_view text)
{
    if (text.empty() || text.size() > INT_MAX) {
        return {};
    }
    const int length = static_cast<int>(text.size());
    const int narrow = ::WideCharToMultiByte(CP_UTF8, 0, text.data(), length, nullptr, 0, nullptr, nullptr);
    std::string result(static_cast<std::size_t>(narrow), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, text.data(), length, result.data(), narrow, nullptr, nullptr);
    return result;
}

std::wstring SystemPath(std::string_view path)
{
    // Resolved before the prefix goes on, because the system no longer interprets ".." or "/"
    // after it. "C:\a\..\b" becomes "\\?\C:\b".
    std::wstring absolute = Widen(AbsolutePath(path));
    if (absolute.rfind(L"\\\\?\\", 0) == 0 || absolute.rfind(L"\\\\.\\", 0) == 0) {
        return absolute;
    }
    if (absolute.rfind(L"\\\\", 0) == 0) {
        return L"\\\\?\\UNC\\" + absolute.substr(2); // \\server\share\…
    }
    return L"\\\\?\\" + absolute;
}

} // namespace veltrim::platform
