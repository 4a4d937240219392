// Path services of the operating system. Paths are UTF-8: the platform's bytes on Linux, converted
// from and to UTF-16 at the system's interface on Windows.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace veltrim::platform {

#ifdef _WIN32
inline constexpr char kPathSeparator = '\\';
#else
inline constexpr char kPathSeparator = '/';
#endif

// Whether a character separates the parts of a path: Windows reads "/" as a separator too.
inline constexpr bool IsPathSeparator(char32_t c)
{
    return c == static_cast<unsigned char>(kPathSeparator) || c == U'/';
}

// The process's current directory. Throws Error when the system cannot name it (it was removed, or
// lies outside the process's root): no other folder stands in for it.
std::string CurrentDirectory();

// The absolute form of a path, found lexically: a relative path is joined to the current directory,
// "." and ".." components are resolved and runs of separators become one. Symbolic links are not
// resolved. A final separator is kept. A relative path while the current directory cannot be named
// throws Error, naming the path.
std::string AbsolutePath(std::string_view path);

// The refusal of the relative `path` (of the current directory itself, when `path` is empty) while
// the current directory cannot be named, with the system's `reason`.
std::string CurrentDirectoryUnknownText(std::string_view path, int reason);

// The same, against a given base directory instead of the current one.
std::string AbsolutePath(std::string_view path, std::string_view baseDirectory);

// The name under which the directory stores the entry `name`, when such an entry exists. On a file
// system that compares names without regard to case this may differ from `name` in letter case.
std::optional<std::string> FindStoredName(const std::string& directory, const std::string& name);

// The full path of the running program file.
std::string RunningProgramPath();

// The directory part of a path, with its final separator ("" when the path has none).
std::string DirectoryPart(std::string_view path);

// The path with one separator at its end.
std::string IncludeTrailingSeparator(std::string path);

// The path without separators at its end, except for the root itself. "link/" names the target of
// a link, "link" the link.
std::string ExcludeTrailingSeparator(std::string path);

// The absolute path as it is shown in messages: without a final separator.
std::string ShownPath(std::string_view path);

// Where the system takes `path` when that is another place than its lexical absolute form, which
// happens where ".." follows a symbolic link: the system resolves the link first, the text drops the
// link's name. The place the system reaches, "" when it reaches none; nothing when both agree.
std::optional<std::string> SystemPlaceIfDifferent(std::string_view path);

} // namespace veltrim::platform
