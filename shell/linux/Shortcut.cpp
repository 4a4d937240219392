#include "shell/Shortcut.h"

#include "platform/Error.h"
#include "shell/linux/DesktopEntry.h"
#include "shell/linux/DesktopFiles.h"
#include "shell/linux/ProgramIcon.h"
#include "startup/Startup.h"

#include <QStandardPaths>

namespace veltrim::shell {

// It follows user-dirs.dirs.
std::string DesktopFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::DesktopLocation).toStdString();
}

// A desktop file named after the application title.
std::string DesktopShortcutPath()
{
    return DesktopFolder() + "/" + startup::kApplicationTitle + ".desktop";
}

// A launcher desktop file, mode 0755. The desktop's trust mark is set by the caller, through GIO in
// the windows (MarkLauncherTrusted) and through the gio program in veltrim-cli, which links no GIO.
void CreateShortcut(const std::string& target, const std::string& linkFile, const std::string& workingDirectory,
                    const std::string& description, const std::string& arguments)
{
    RequireLaunchable(target);
    std::string exec = QuoteDesktopExecArgument(target);
    if (!arguments.empty()) {
        exec += ' ' + arguments;
    }
    QByteArray content = "[Desktop Entry]\n"
                         "Type=Application\n"
                         "Name="
                         + QByteArray(startup::kApplicationTitle)
                         + "\n"
                           "Comment="
                         + QByteArray::fromStdString(EscapeDesktopString(description))
                         + "\n"
                           "TryExec="
                         + QByteArray::fromStdString(EscapeDesktopString(target))
                         + "\n"
                           "Exec="
                         + QByteArray::fromStdString(EscapeDesktopString(exec))
                         + "\n"
                           "Icon="
                         + QByteArray(startup::kApplicationId)
                         + "\n"
                           "Terminal=false\n";
    if (!workingDirectory.empty()) {
        content += "Path=" + QByteArray::fromStdString(EscapeDesktopString(workingDirectory)) + "\n";
    }
    InstallProgramIcon();
    WriteDesktopFile(QString::fromStdString(linkFile), content, true);
}

void RemoveShortcut(const std::string& linkFile)
{
    // Must precede FinishRemoval, which keeps the icon while the desktop shortcut exists.
    RemoveDesktopFile(QString::fromStdString(linkFile));
    FinishRemoval();
}

} // namespace veltrim::shell
