// A private desktop environment for the test process: a home and XDG folders of its own (the user's settings
// are never read or touched), system folders of its own that are empty (nothing installed on the machine
// takes part, this program's own package among it), and one associated program, for files
// named *.vtest, that appends a line to the file it is given: at once, or a second later after it has
// returned ("late" in the file's name), or while it keeps the file open ("open"), or before a wait of
// 1.5 s ("slow"); see PrivateDesktop.cpp.
#pragma once

#include <string>

namespace veltrim::test {

inline constexpr const char* kHandlerLine = "edited by the associated program\n";

// Sets HOME, XDG_DATA_HOME, XDG_CONFIG_HOME, XDG_DATA_DIRS and XDG_CONFIG_DIRS for this process; call it
// first in main, before anything reads them. Returns the private root.
std::string InstallPrivateDesktop();

} // namespace veltrim::test
