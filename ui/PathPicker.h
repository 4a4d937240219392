// The picker that a path field's button opens: a file or a folder, started where the field points.
#pragma once

#include <QString>

class QWidget;

namespace veltrim::ui {

enum class Picked { File, Folder };

// Runs the picker modal to `parent`, opened in the folder that `fieldPath` names or lies in, else in
// the user's home; the picked path, or nothing.
QString RunPathPicker(QWidget* parent, Picked picked, const QString& fieldPath);

} // namespace veltrim::ui
