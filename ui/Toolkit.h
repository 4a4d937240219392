// What the windows take from the toolkit and the desktop: the program's icon and the toolkit's own
// texts in the user's language.
#pragma once

#include <QIcon>
#include <QLocale>

class QCoreApplication;
class QWidget;

namespace veltrim::ui {

// The program's icon, the one the desktop integration installs under the application id.
QIcon ProgramIcon();

// Places a window in the middle of its screen's free area, its frame included once the window manager
// has framed it. Under Wayland it leaves the window where the compositor puts it.
void CentreOnScreen(QWidget* window);

// Without a session bus, the toolkit's accessibility bridge and desktop services would have the
// D-Bus library start one (dbus-launch), which outlives the program and writes ~/.dbus. Called before
// the application is made: where no bus is running, they find none. A bus that runs is used as usual.
void StayOffAMissingSessionBus();

// The toolkit's file dialog keeps its history and the last folder visited in the toolkit's own
// settings under the user's configuration folder, where they would record where the secret files
// live. Called once at the start, before any window: every setting of the toolkit for this process
// goes to a private folder, removed when the program ends. The program keeps no settings of its own.
// Linux; on Windows the system's picker is used, told to keep nothing.
void KeepToolkitSettingsOutOfHome();

// Windows: gives the application the face in which the system draws its own dialogs. The toolkit
// asks for the face that the system's metrics name ("MS Shell Dlg" under wine, where no font has
// that name) and, not finding it, falls back to a serif face; the system's font mapper resolves
// the name to a real face, which is taken instead. Elsewhere, and where the named face exists,
// nothing changes. Called once the application is made.
void TakeTheSystemDialogFace();

// Loads the toolkit's translations for `locale` (the file dialog, the fields' context menus), so
// that they speak the user's language; the texts the program sets itself stay as they are. False
// when the system has none for that language.
bool InstallToolkitTranslations(QCoreApplication& application, const QLocale& locale = QLocale());

} // namespace veltrim::ui
