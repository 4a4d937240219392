/*
 * Measures the largest client size a window can take, falling back to the primary screen and, with
 * no screen, to Qt's widget maximum.
 */
#include "ui/ScreenRoom.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

namespace veltrim::ui {

QSize RoomOnScreen(const QWidget* window)
{
    const QScreen* screen = window->screen() != nullptr ? window->screen() : QGuiApplication::primaryScreen();
    if (screen == nullptr) {
        return {QWIDGETSIZE_MAX, QWIDGETSIZE_MAX};
    }
    const QSize frame = window->frameGeometry().size() - window->size();
    return screen->availableGeometry().size() - frame;
}

} // namespace veltrim::ui
