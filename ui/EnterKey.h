// Enter presses the focused push button, in every window of the program (the main window, the quick
// dialogs, the progress window, the message boxes), as Space does: the toolkit gives Enter to a
// dialog's default button only, and outside dialogs to nothing.
#pragma once

namespace veltrim::ui {

// Installs the key's handling for the whole application, once however often it is called.
void PressFocusedButtonsOnEnter();

} // namespace veltrim::ui
