// The file managers' context-menu entry for files and folders that starts the program on the item.
// Declared here for every desktop; each backend (shell/linux/, …) defines it its own way.
#pragma once

#include <string>
#include <string_view>

namespace veltrim::shell {

// The command the entry runs for the program file beside `programPath` that the desktop starts
// (startup::kProgramFileName), in the form the desktop's own entries take, with the chosen item in
// it; SetMenuEntry takes it as `command`.
std::string BuildMenuCommand(std::string_view programPath);

// Adds (or removes) the entry `caption`, identified by `keyName`, running `command` on the chosen
// file or folder, with the program's icon, in every file manager of the current user that has such
// entries. Removal takes away exactly what adding wrote. Throws Error when the entry cannot be
// written or removed.
void SetMenuEntry(const std::string& keyName, const std::string& caption, const std::string& command, bool add);

} // namespace veltrim::shell
