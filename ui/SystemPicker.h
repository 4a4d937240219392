// Windows: the system's own dialog for picking a file or a folder.
#pragma once

#include "ui/PathPicker.h"

#include <QString>

class QWidget;

namespace veltrim::ui {

#ifdef _WIN32
// Shows the common item dialog, modal to `parent`'s window, opened in `startFolder`; the picked
// path, or nothing when the user cancels or the dialog cannot be had. The pick is not added to the
// user's recent items, and what the dialog remembers of this use (its last folder, its size) is
// cleared afterwards, so that nothing tells later where the user's files lie.
QString RunSystemPicker(QWidget* parent, Picked picked, const QString& startFolder);
#endif

} // namespace veltrim::ui
