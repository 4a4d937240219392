#include "shell/MenuEntry.h"

#include "platform/Error.h"
#include "platform/Paths.h"
#include "startup/Startup.h"

namespace veltrim::shell {

std::string BuildMenuCommand(std::string_view programPath)
{
    // Explorer puts the chosen item in place of %1; start-up joins what it splits at blanks again.
    return "\"" + platform::DirectoryPart(programPath) + std::string(startup::kProgramFileName) + "\" %1";
}

} // namespace veltrim::shell
