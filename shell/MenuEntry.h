// The file managers' context-menu entry for files and folders that starts the program on the item.
#pragma once

#include <QByteArray>
#include <QString>

#include <string>
#include <string_view>

namespace veltrim::shell {

// The command the entry runs for the program file beside `programPath` that the desktop starts
// (startup::kProgramFileName), in the form the desktop's own entries take, with the chosen item in
// it; SetMenuEntry takes it as `command`.
std::string BuildMenuCommand(std::string_view programPath);

// Adds (or removes) the entry `caption` running `command`, an Exec line whose field code %f stands
// for the chosen item, in every file manager that reads per-user entries: Dolphin (a service menu),
// Nautilus and Caja (a script each, which runs the program once per selected item), Nemo (an
// action), PCManFM and Caja (a file-manager action) and Thunar (an action merged into its uca.xml,
// identified by `keyName`), with the program's icon. Removal takes away exactly what adding wrote; a
// uca.xml that adding created goes too. Throws Error when a file cannot be written or removed.
void SetMenuEntry(const std::string& keyName, const std::string& caption, const std::string& command, bool add);

// Whether a file of the entry that shows the program's icon is in place.
bool MenuEntryShowsIcon(const std::string& keyName);

// Thunar's uca.xml with the action `keyName` put in (replacing one of that name) or taken out; every
// other byte stays as it was.
QByteArray AddThunarAction(const QByteArray& actions, const QByteArray& action, const QByteArray& keyName);
QByteArray RemoveThunarAction(const QByteArray& actions, const QByteArray& keyName);

} // namespace veltrim::shell
