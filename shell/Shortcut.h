// The program's launcher on the user's desktop.
#pragma once

#include <string>

namespace veltrim::shell {

// The user's desktop folder (it follows user-dirs.dirs).
std::string DesktopFolder();

// Where the program's launcher goes: the desktop folder, the application title, ".desktop".
std::string DesktopShortcutPath();

// Writes a launcher at `linkFile` that starts `target` with `arguments` (an Exec tail, empty for
// none) in `workingDirectory` (empty: none), described by `description`. Mode 0755, and marked
// trusted where the desktop keeps such a mark (failing to mark it is no error). Throws Error.
void CreateShortcut(const std::string& target, const std::string& linkFile, const std::string& workingDirectory,
                    const std::string& description, const std::string& arguments);

// Removes the launcher at `linkFile`; none there is no error. Throws Error.
void RemoveShortcut(const std::string& linkFile);

} // namespace veltrim::shell
