#include "platform/Paths.h"

#include "platform/Directory.h"
#include "platform/Error.h"
#include "platform/FileSet.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace veltrim::platform {

namespace {

// The current directory, or nothing with the system's reason. A removed one has no name: taking the
// root, or any other folder, in its place would send relative paths somewhere the user never named.
std::optional<std::string> currentDirectory(int& reason)
{
    std::vector<char> buffer(PATH_MAX);
    while (::getcwd(buffer.data(), buffer.size()) == nullptr) {
        if (errno != ERANGE) {
            reason = errno;
            return std::nullopt;
        }
        buffer.resize(buffer.size() * 2);
    }
    return std::string(buffer.data());
}

} // namespace

std::string CurrentDirectory()
{
    int reason = 0;
    auto current = currentDirectory(reason);
    if (!current) {
        throw Error(CurrentDirectoryUnknownText({}, reason), reason);
    }
    return *current;
}

std::string AbsolutePath(std::string_view path)
{
    if (!path.empty() && path.front() == kPathSeparator) {
        return AbsolutePath(path, "/");
    }
    int reason = 0;
    const auto current = currentDirectory(reason);
    if (!current) {
        throw Error(CurrentDirectoryUnknownText(path, reason), reason);
    }
    return AbsolutePath(path, *current);
}

namespace {

// Whether an absolute path is already what resolving it gives: no empty, "." or ".." part, apart from
// the empty one after a final separator.
bool isResolvedAbsolute(std::string_view path)
{
    if (path.empty() || path.front() != kPathSeparator) {
        return false;
    }
    for (std::size_t start = 1; start < path.size();) {
        const std::size_t cut = std::min(path.find(kPathSeparator, start), path.size());
        const std::string_view part = path.substr(start, cut - start);
        if (part.empty() || part == "." || part == "..") {
            return false;
        }
        start = cut + 1;
    }
    return true;
}

} // namespace

std::string AbsolutePath(std::string_view path, std::string_view baseDirectory)
{
    // Most paths a batch asks about are of this kind, and need no copy of their parts.
    if (isResolvedAbsolute(path)) {
        return std::string(path);
    }
    std::string joined;
    if (path.empty() || path.front() != kPathSeparator) {
        joined.assign(baseDirectory);
        joined += kPathSeparator;
    }
    joined += path;

    std::vector<std::string_view> parts;
    std::string_view rest = joined;
    while (!rest.empty()) {
        const auto cut = rest.find(kPathSeparator);
        const std::string_view part = rest.substr(0, cut);
        rest = cut == std::string_view::npos ? std::string_view() : rest.substr(cut + 1);
        if (part.empty() || part == ".") {
            continue;
        }
        if (part == "..") {
            if (!parts.empty()) {
                parts.pop_back();
            }
            continue;
        }
        parts.push_back(part);
    }

    std::string result;
    for (const auto part : parts) {
        result += kPathSeparator;
        result += part;
    }
    if (result.empty() || (!path.empty() && path.back() == kPathSeparator)) {
        result += kPathSeparator;
    }
    return result;
}

std::optional<std::string> FindStoredName(const std::string& directory, const std::string& name)
{
    struct stat status = {};
    if (name.empty() || ::lstat((IncludeTrailingSeparator(directory) + name).c_str(), &status) != 0) {
        return std::nullopt;
    }

    // The entry exists. Where the file system ignores case the directory may store another spelling.
    const auto entries = ListDirectory(directory);
    if (!entries) {
        return name;
    }
    std::optional<std::string> caseless;
    const std::string folded = FileSet::FoldCase(name);
    for (const auto& entry : *entries) {
        if (entry.name == name) {
            return name;
        }
        if (!caseless && FileSet::FoldCase(entry.name) == folded) {
            caseless = entry.name;
        }
    }
    return caseless ? caseless : name;
}

std::string RunningProgramPath()
{
    std::vector<char> buffer(PATH_MAX);
    for (;;) {
        const ssize_t length = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
        if (length < 0) {
            return {};
        }
        if (static_cast<std::size_t>(length) < buffer.size()) {
            return std::string(buffer.data(), static_cast<std::size_t>(length));
        }
        buffer.resize(buffer.size() * 2);
    }
}

std::string DirectoryPart(std::string_view path)
{
    const auto cut = path.rfind(kPathSeparator);
    return cut == std::string_view::npos ? std::string() : std::string(path.substr(0, cut + 1));
}

std::string ExcludeTrailingSeparator(std::string path)
{
    while (path.size() > 1 && path.back() == kPathSeparator) {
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
    if (path.empty() || path.back() != kPathSeparator) {
        path += kPathSeparator;
    }
    return path;
}

namespace {

// The canonical form of an existing path, every link resolved; "" when there is none.
std::string canonical(const std::string& path)
{
    char* resolved = ::realpath(path.c_str(), nullptr);
    if (resolved == nullptr) {
        return {};
    }
    std::string result(resolved);
    std::free(resolved);
    return result;
}

} // namespace

std::optional<std::string> SystemPlaceIfDifferent(std::string_view path)
{
    // Only a ".." can make the two differ; the part of the path up to the last one is compared.
    std::size_t end = std::string_view::npos;
    for (std::size_t at = 0; at < path.size();) {
        const std::size_t next = std::min(path.find('/', at), path.size());
        if (path.substr(at, next - at) == "..") {
            end = next;
        }
        at = next + 1;
    }
    if (end == std::string_view::npos) {
        return std::nullopt;
    }
    const std::string head(path.substr(0, end));
    const std::string bySystem = canonical(head);
    if (bySystem == canonical(AbsolutePath(head))) {
        return std::nullopt;
    }
    if (bySystem.empty()) {
        return std::string();
    }
    return ShownPath(bySystem + std::string(path.substr(end)));
}

} // namespace veltrim::platform
