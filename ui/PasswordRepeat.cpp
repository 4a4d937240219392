/*
 * Compares the repeated password with the first and, if they disagree, tells the user and selects
 * the repeat for retyping.
 */
#include "ui/PasswordRepeat.h"

#include "ui/MessageBoxes.h"

#include <QLineEdit>

namespace veltrim::ui {

bool RepeatAgrees(QWidget* window, const QLineEdit* password, QLineEdit* repeat, bool required)
{
    const bool missing = required && repeat->text().isEmpty();
    // An empty repeat passes unless it is required.
    const bool differs = !repeat->text().isEmpty() && repeat->text() != password->text();
    if (!missing && !differs) {
        return true;
    }
    ShowInformation(window, missing ? QStringLiteral("Повторите пароль.") : QStringLiteral("Пароли не совпадают."));
    repeat->setFocus(Qt::OtherFocusReason);
    repeat->selectAll();
    return false;
}

} // namespace veltrim::ui
