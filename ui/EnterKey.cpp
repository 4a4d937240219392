/*
 * An application-wide event filter turns a plain Return or keypad Enter on a focused, enabled
 * button into an animated click and swallows the key; other events go on as usual.
 */
#include "ui/EnterKey.h"

#include <QApplication>
#include <QCheckBox>
#include <QKeyEvent>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>

namespace veltrim::ui {

namespace {

class EnterPresses : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::KeyPress) {
            return false;
        }
        const auto* key = static_cast<QKeyEvent*>(event);
        // Keypad Enter carries KeypadModifier, so that flag is masked out; with Ctrl, Shift or Alt
        // held the key passes through.
        if ((key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter)
            || (key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier) {
            return false;
        }
        // A check box or a radio button keeps what Enter does there (a dialog's default button).
        auto* button = qobject_cast<QAbstractButton*>(watched);
        if (button == nullptr || qobject_cast<QCheckBox*>(button) != nullptr
            || qobject_cast<QRadioButton*>(button) != nullptr || !button->hasFocus() || !button->isEnabled()) {
            return false;
        }
        // Held down, it presses once.
        if (!key->isAutoRepeat()) {
            button->animateClick();
        }
        return true;
    }
};

} // namespace

void PressFocusedButtonsOnEnter()
{
    // The pointer clears itself when qApp deletes the filter, so a later application object gets a
    // new one.
    static QPointer<EnterPresses> installed;
    if (installed == nullptr && qApp != nullptr) {
        installed = new EnterPresses(qApp);
        qApp->installEventFilter(installed);
    }
}

} // namespace veltrim::ui
