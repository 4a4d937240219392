#include "ui/Background.h"

#include <QApplication>
#include <QEvent>
#include <QEventLoop>
#include <QMetaObject>
#include <QPointer>
#include <QWidget>
#include <QWindow>

#include <exception>
#include <thread>

namespace veltrim::ui {

namespace {

bool isUserInput(QEvent::Type type)
{
    switch (type) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::Wheel:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::Shortcut:
    case QEvent::ContextMenu:
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::Drop:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TabletPress:
    case QEvent::TabletRelease:
    case QEvent::InputMethod: return true;
    default: return false;
    }
}

// Drops user input meant for any window but one while it is installed.
class InputOnlyFor : public QObject {
public:
    explicit InputOnlyFor(QWidget* window)
        : m_window(window)
    {
        qApp->installEventFilter(this);
    }
    ~InputOnlyFor() override { qApp->removeEventFilter(this); }
    InputOnlyFor(const InputOnlyFor&) = delete;
    InputOnlyFor& operator=(const InputOnlyFor&) = delete;

protected:
    bool eventFilter(QObject* target, QEvent* event) override
    {
        if (!isUserInput(event->type())) {
            return false;
        }
        // Child widgets count as their top-level window. Once that window is destroyed the pointer
        // reads null, so input to every widget is dropped.
        if (auto* widget = qobject_cast<QWidget*>(target)) {
            return widget->window() != m_window;
        }
        if (auto* window = qobject_cast<QWindow*>(target)) {
            return m_window == nullptr || window != m_window->windowHandle();
        }
        return false;
    }

private:
    QPointer<QWidget> m_window;
};

} // namespace

void RunKeepingPainted(const std::function<void()>& work, QWidget* responsive)
{
    QEventLoop loop;
    std::exception_ptr failure;
    std::thread worker([&] {
        try {
            work();
        } catch (...) {
            failure = std::current_exception();
        }
        // By name: the call then goes through Qt's own locked event queue alone, where a functor's
        // wrapper, made here and run by the loop's thread from code inlined into ours, would hide
        // that hand-over from a thread checker.
        QMetaObject::invokeMethod(&loop, "quit", Qt::QueuedConnection);
    });
    if (responsive != nullptr) {
        const InputOnlyFor filter(responsive);
        loop.exec();
    } else {
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    }
    worker.join();
    if (failure) {
        std::rethrow_exception(failure);
    }
}

} // namespace veltrim::ui
