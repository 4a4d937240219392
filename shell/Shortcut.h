// The program's launcher on the user's desktop. Declared here for every desktop; each backend
// (shell/linux/, …) defines it its own way.
#pragma once

#include <string>

namespace veltrim::shell {

// The user's desktop folder.
std::string DesktopFolder();

// Where the program's launcher goes: in the desktop folder, named after the application title.
std::string DesktopShortcutPath();

// Writes a launcher at `linkFile` that starts `target` with `arguments` (the command line after the
// program, empty for none) in `workingDirectory` (empty: none), described by `description`. Throws
// Error.
void CreateShortcut(const std::string& target, const std::string& linkFile, const std::string& workingDirectory,
                    const std::string& description, const std::string& arguments);

#ifdef _WIN32
// The bytes of the shell link CreateShortcut writes: no item list; the target's path in UTF-16 and,
// for readers of ANSI paths, in the system's code page (or by its short name where that code page
// cannot spell it); the texts in UTF-16.
std::string ShortcutBytes(const std::string& target, const std::string& workingDirectory,
                          const std::string& description, const std::string& arguments);
#endif

// Removes the launcher at `linkFile`; none there is no error. Throws Error.
void RemoveShortcut(const std::string& linkFile);

} // namespace veltrim::shell
