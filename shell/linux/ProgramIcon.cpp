/*
 * Keeps one SVG in the user's hicolor theme for as long as something that shows it exists. Use is
 * not counted but looked up on disk at each removal: the application entry, the menu entries and
 * the desktop shortcut. A remover must therefore delete its own file before it calls
 * FinishRemoval.
 */
#include "shell/linux/ProgramIcon.h"

#include "shell/Shortcut.h"
#include "shell/linux/DesktopFiles.h"
#include "shell/linux/FileManagerActions.h"
#include "shell/linux/MimeType.h"
#include "startup/Startup.h"

#include <QFileInfo>

namespace veltrim::shell {

namespace {

QString iconThemeFolder()
{
    return DataHome() + QStringLiteral("/icons/hicolor");
}

QString iconPath(const QString& name)
{
    return iconThemeFolder() + QStringLiteral("/scalable/apps/") + name + QStringLiteral(".svg");
}

// The icon's name before it took the application id; it goes with the new one.
const QString kLegacyIconName = QStringLiteral("veltrim");

bool iconInUse()
{
    return QFileInfo::exists(ApplicationEntryPath()) || MenuEntryShowsIcon(startup::kMenuKeyName)
           || QFileInfo::exists(QString::fromStdString(DesktopShortcutPath()));
}

} // namespace

void InstallProgramIcon()
{
    WriteDesktopFile(iconPath(QString::fromLatin1(startup::kApplicationId)),
                     BundledIcon(QStringLiteral("veltrim.svg")));
    // A write in scalable/apps does not change the time of the hicolor folder above it.
    TouchDesktopFolder(iconThemeFolder());
}

void FinishRemoval()
{
    const bool inUse = iconInUse();
    if (!inUse) {
        RemoveDesktopFile(iconPath(QString::fromLatin1(startup::kApplicationId)));
        RemoveDesktopFile(iconPath(kLegacyIconName));
        TouchDesktopFolder(iconThemeFolder());
    }
    // Runs after the icon is deleted, since a folder still holding it would not be empty.
    RemoveCreatedFolders(!inUse);
}

} // namespace veltrim::shell
