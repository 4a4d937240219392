// The file managers' context-menu entry for files and folders that starts the program on the item.
#pragma once

#include <QByteArray>
#include <QString>

#include <string>

namespace veltrim::shell {

// Adds (or removes) the entry `caption` running `command`, an Exec line whose field code %f stands
// for the chosen item, in every file manager that reads per-user entries: Dolphin (a service menu),
// Nautilus (a script), Nemo (an action), PCManFM and Caja (a file-manager action) and Thunar (an
// action merged into its uca.xml, identified by `keyName`). Removal takes away exactly what adding
// wrote. Throws Error when a file cannot be written or removed.
void SetMenuEntry(const std::string& keyName, const std::string& caption, const std::string& command, bool add);

// Thunar's uca.xml with the action `keyName` put in (replacing one of that name) or taken out; every
// other byte stays as it was.
QByteArray AddThunarAction(const QByteArray& actions, const QByteArray& action, const QByteArray& keyName);
QByteArray RemoveThunarAction(const QByteArray& actions, const QByteArray& keyName);

} // namespace veltrim::shell
