/*
 * Takes the arguments from the wide command line, since argv is in the process's code page, which
 * may lack some of their characters.
 */
#include "platform/Arguments.h"

#include "platform/windows/WideText.h"
#include "platform/windows/WinApi.h"

#include <shellapi.h>

namespace veltrim::platform {

std::vector<std::string> ProgramArguments(int argc, char** argv)
{
    int count = 0;
    wchar_t** wide = ::CommandLineToArgvW(::GetCommandLineW(), &count);
    if (wide == nullptr) {
        // The split failed: argv serves instead, program name included.
        return std::vector<std::string>(argv, argv + argc);
    }
    std::vector<std::string> arguments;
    for (int i = 0; i < count; ++i) {
        arguments.push_back(Narrow(wide[i]));
    }
    ::LocalFree(wide);
    return arguments;
}

} // namespace veltrim::platform
