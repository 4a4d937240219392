// The .ciphered file type of the desktop: its icon, and the program as the default application that
// opens it. Declared here for every desktop; each backend (shell/linux/, …) defines it its own way.
#pragma once

#include <string>

namespace veltrim::shell {

// Registers for the current user the type of the files whose names end in "." + ext, with its icon,
// and the program `exe` as the application that opens one such file; the desktop is told of the
// change. Throws Error.
void RegisterFileType(const std::string& ext, const std::string& exe);

// Takes away the type's icon and its association with the program; the type itself stays known.
// `verb` names the association, "open".
void UnregisterFileType(const std::string& ext, const std::string& verb);

} // namespace veltrim::shell
