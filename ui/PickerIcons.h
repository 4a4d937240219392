// The icon of a path field's picker button.
#pragma once

#include "ui/PathPicker.h"

#include <QIcon>
#include <QPalette>

namespace veltrim::ui {

// The picker button's icon: the icon theme's, or else an outline drawn in the field's text colour,
// which stands out on the field's background in light and dark palettes alike.
QIcon PickerIcon(Picked picked, const QPalette& palette);

} // namespace veltrim::ui
