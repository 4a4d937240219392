// Makes a window the application's active one at once, as a user's click would; offscreen no window
// manager does it. Qt 6.8 deprecates the call, which stays right for the platform the tests run on.
#pragma once

#include <QApplication>
#include <QWidget>

namespace veltrim::test {

inline void MakeActive(QWidget* window)
{
    QT_WARNING_PUSH
    QT_WARNING_DISABLE_DEPRECATED
    QApplication::setActiveWindow(window);
    QT_WARNING_POP
}

} // namespace veltrim::test
