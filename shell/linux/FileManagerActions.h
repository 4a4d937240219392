// The file managers' own files of the context-menu entry (shell/MenuEntry.h): Dolphin's service
// menu, the Nautilus and Caja scripts, Nemo's action, the file-manager action of PCManFM and Caja,
// and Thunar's uca.xml.
#pragma once

#include <QByteArray>

#include <string>

namespace veltrim::shell {

// Whether a file of the entry that shows the program's icon is in place.
bool MenuEntryShowsIcon(const std::string& keyName);

// Thunar's uca.xml with the action `keyName` put in (replacing one of that name) or taken out; every
// other byte stays as it was.
QByteArray AddThunarAction(const QByteArray& actions, const QByteArray& action, const QByteArray& keyName);
QByteArray RemoveThunarAction(const QByteArray& actions, const QByteArray& keyName);

} // namespace veltrim::shell
