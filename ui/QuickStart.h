// Which quick dialog the program's parameters call for: one path, or several items selected in a file
// manager, with the user asked where both readings name existing items.
#pragma once

class QWidget;

namespace veltrim::ui {

// Reads the parameters (CommandLinePath joined already), sets SelectedItems for a selection, and shows
// the matching quick dialog modally, or nothing when the user declined both readings.
void ShowQuickDialog(QWidget* parent);

} // namespace veltrim::ui
