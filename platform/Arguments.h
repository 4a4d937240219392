// The program's command-line arguments as UTF-8, whatever the system's 8-bit code page.
#pragma once

#include <string>
#include <vector>

namespace veltrim::platform {

// All arguments, the program's own name first. On Windows they are read again from the wide command
// line, since `argv` holds them in the ANSI code page, which cannot spell every file name.
std::vector<std::string> ProgramArguments(int argc, char** argv);

} // namespace veltrim::platform
