#include "platform/Paths.h"

#include "platform/Error.h"
#include "platform/windows/WideText.h"
#include "platform/windows/WinApi.h"

#include <vector>

namespace veltrim::platform {

namespace {

// The full path that the system makes of `path`, lexically: separators become backslashes, "." and
// ".." are resolved, a relative path is joined to the current directory of its drive.
std::wstring fullPath(const std::wstring& path)
{
    std::vector<wchar_t> buffer(MAX_PATH);
    for (;;) {
        const DWORD length =
            ::GetFullPathNameW(path.c_str(), static_cast<DWORD>(buffer.size()), buffer.data(), nullptr);
        if (length == 0) {
            return path;
        }
        if (length < buffer.size()) {
            return std::wstring(buffer.data(), length);
        }
        buffer.resize(length + 1);
    }
}

// How many leading characters of an absolute path make its root: "C:\", "\\server\share\" or a
// "\\?\" form of either.
std::size_t rootLength(std::string_view path)
{
    std::size_t at = 0;
    if (path.substr(0, 4) == "\\\\?\\" || path.substr(0, 4) == "\\\\.\\") {
        at = 4;
        if (path.substr(at, 4) == "UNC\\") {
            at += 4;
        } else {
            return path.size() >= at + 3 && path[at + 1] == ':' ? at + 3 : at;
        }
    } else if (path.size() >= 2 && IsPathSeparator(path[0]) && IsPathSeparator(path[1])) {
        at = 2;
    } else {
        return path.size() >= 3 && path[1] == ':' && IsPathSeparator(path[2])
                   ? 3
                   : (path.empty() ? 0 : IsPathSeparator(path[0]));
    }
    // Server and share.
    for (int part = 0; part < 2 && at < path.size(); ++part) {
        while (at < path.size() && !IsPathSeparator(path[at])) {
            ++at;
        }
        if (at < path.size()) {
            ++at;
        }
    }
    return at;
}

bool isAbsolute(std::string_view path)
{
    return (path.size() >= 3 && path[1] == ':' && IsPathSeparator(path[2]))
           || (path.size() >= 2 && IsPathSeparator(path[0]) && IsPathSeparator(path[1]));
}

} // namespace

std::string CurrentDirectory()
{
    std::vector<wchar_t> buffer(MAX_PATH);
    for (;;) {
        const DWORD length = ::GetCurrentDirectoryW(static_cast<DWORD>(buffer.size()), buffer.data());
        if (length == 0) {
            // No other folder stands in for it: relative paths would reach somewhere never named.
            const auto reason = static_cast<int>(::GetLastError());
            throw Error(CurrentDirectoryUnknownText({}, reason), reason);
        }
        if (length < buffer.size()) {
            return Narrow(std::wstring_view(buffer.data(), length));
        }
        buffer.resize(length + 1);
    }
}

std::string AbsolutePath(std::string_view path)
{
    if (path.empty()) {
        return IncludeTrailingSeparator(CurrentDirectory());
    }
    // The "\\?\" form is taken as it stands by the system: resolve it here like any other path.
    if (path.substr(0, 8) == "\\\\?\\UNC\\") {
        return AbsolutePath("\\\\" + std::string(path.substr(8)));
    }
    if (path.substr(0, 4) == "\\\\?\\") {
        return AbsolutePath(path.substr(4));
    }
    if (rootLength(path) >= path.size()) {
        return Narrow(fullPath(Widen(path)));
    }
    // The system would read a last component such as "CON" or "name." as a device or drop its
    // final dots: it is kept as written, and only the folder part is resolved.
    const auto cut = path.find_last_of("\\/");
    const std::string_view last = cut == std::string_view::npos ? path : path.substr(cut + 1);
    if (last.empty() || last == "." || last == ".."
        || (cut == std::string_view::npos && last.size() >= 2 && last[1] == ':')) {
        return Narrow(fullPath(Widen(path)));
    }
    const std::string folder =
        cut == std::string_view::npos ? std::string(".\\") : std::string(path.substr(0, cut + 1));
    return IncludeTrailingSeparator(Narrow(fullPath(Widen(folder)))) + std::string(last);
}

std::string AbsolutePath(std::string_view path, std::string_view baseDirectory)
{
    if (isAbsolute(path)) {
        return AbsolutePath(path);
    }
    if (!path.empty() && IsPathSeparator(path.front())) {
        // Rooted on the base's drive.
        const std::string base = AbsolutePath(baseDirectory);
        return AbsolutePath(base.substr(0, 2) + std::string(path));
    }
    return AbsolutePath(IncludeTrailingSeparator(std::string(baseDirectory)) + std::string(path));
}

std::optional<std::string> FindStoredName(const std::string& directory, const std::string& name)
{
    if (name.empty()) {
        return std::nullopt;
    }
    // The long name, in the spelling the directory holds, also for a short (8.3) alias.
    WIN32_FIND_DATAW found{};
    const HANDLE search = ::FindFirstFileW(SystemPath(IncludeTrailingSeparator(directory) + name).c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) {
        return std::nullopt;
    }
    ::FindClose(search);
    return Narrow(found.cFileName);
}

std::string RunningProgramPath()
{
    std::vector<wchar_t> buffer(MAX_PATH);
    for (;;) {
        const DWORD length = ::GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (length == 0) {
            return {};
        }
        if (length < buffer.size()) {
            return Narrow(std::wstring_view(buffer.data(), length));
        }
        buffer.resize(buffer.size() * 2);
    }
}

std::string DirectoryPart(std::string_view path)
{
    const auto cut = path.find_last_of("\\/");
    if (cut == std::string_view::npos) {
        return path.size() >= 2 && path[1] == ':' ? std::string(path.substr(0, 2)) : std::string();
    }
    return std::string(path.substr(0, cut + 1));
}

std::string ExcludeTrailingSeparator(std::string path)
{
    const std::size_t root = rootLength(path);
    while (path.size() > std::max<std::size_t>(root, 1) && IsPathSeparator(path.back())) {
        path.pop_back();
    }
    return path;
}

std::string ShownPath(std::string_view path)
{
    return ExcludeTrailingSeparator(AbsolutePath(path));
}

std::string IncludeTrailingSeparator(std::string path)
{
    if (path.empty() || !IsPathSeparator(path.back())) {
        path += kPathSeparator;
    }
    return path;
}

std::optional<std::string> SystemPlaceIfDifferent(std::string_view)
{
    // Windows itself resolves ".." in the text before it follows any link, as AbsolutePath does.
    return std::nullopt;
}

} // namespace veltrim::platform
