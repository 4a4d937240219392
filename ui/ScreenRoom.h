// How much of the screen a window may take.
#pragma once

#include <QSize>

class QWidget;

namespace veltrim::ui {

// The free area of the window's screen (without the desktop's panels), less the frame that the window
// manager puts around the window once it is known.
QSize RoomOnScreen(const QWidget* window);

} // namespace veltrim::ui
