// Until the registry and shell-link backend is in place, the integration reports that it is not
// available here instead of pretending to work.
#include "platform/Error.h"
#include "shell/FileType.h"
#include "shell/MenuEntry.h"
#include "shell/Shortcut.h"

namespace veltrim::shell {

namespace {

[[noreturn]] void notAvailable()
{
    throw Error("Интеграция с рабочим столом Windows в этой сборке недоступна");
}

} // namespace

void RegisterFileType(const std::string&, const std::string&)
{
    notAvailable();
}
void UnregisterFileType(const std::string&, const std::string&)
{
    notAvailable();
}
void SetMenuEntry(const std::string&, const std::string&, const std::string&, bool)
{
    notAvailable();
}
std::string DesktopFolder()
{
    notAvailable();
}
std::string DesktopShortcutPath()
{
    notAvailable();
}
void CreateShortcut(const std::string&, const std::string&, const std::string&, const std::string&, const std::string&)
{
    notAvailable();
}
void RemoveShortcut(const std::string&)
{
    notAvailable();
}

} // namespace veltrim::shell
