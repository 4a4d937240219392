#include "shell/MenuEntry.h"

#include "platform/Error.h"
#include "platform/Paths.h"
#include "shell/windows/Registry.h"
#include "startup/Startup.h"

namespace veltrim::shell {

namespace {

constexpr std::string_view kItem = " %1";

} // namespace

std::string BuildMenuCommand(std::string_view programPath)
{
    // Explorer puts the chosen item in place of %1; start-up joins what it splits at blanks again.
    return "\"" + platform::DirectoryPart(programPath) + std::string(startup::kProgramFileName) + "\""
           + std::string(kItem);
}

// The verb `keyName` below "*\shell" (every file) and "Directory\shell" (every folder).
void SetMenuEntry(const std::string& keyName, const std::string& caption, const std::string& command, bool add)
{
    if (add && command.size() > kItem.size() + 2 && command.front() == '"' && command.ends_with(kItem)) {
        RequirePlainProgramPath(command.substr(1, command.size() - kItem.size() - 2));
    }
    ClassesRegistry registry;
    for (const std::string owner : {"*", "Directory"}) {
        const std::string base = owner + "\\shell";
        if (!add) {
            registry.DeleteKey(base + "\\" + keyName);
            registry.DeleteKeyIfEmpty(base);
            registry.DeleteKeyIfEmpty(owner);
            continue;
        }
        registry.OpenKey(base);
        registry.OpenKey(keyName, true);
        registry.WriteDefault(caption);
        registry.OpenKey("Command", true);
        registry.WriteDefault(command);
        registry.CloseKey();
    }
}

} // namespace veltrim::shell
