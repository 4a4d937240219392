// Enter on a focused push button presses it, in every window of the program: the main window, the
// quick dialogs, the progress window and the message boxes. Elsewhere Enter keeps its meaning.
#include "QuickDialogFixture.h"
#include "support/ActiveWindow.h"
#include "ui/ProgressWindow.h"

#include <QCheckBox>
#include <QMessageBox>
#include <QSignalSpy>
#include <QTest>

#include <functional>

using namespace veltrim;

namespace {

class EnterKey : public test::QuickDialogTest {
protected:
    // Enter on `button`, focused in its shown window; true once the button was clicked.
    static bool pressedByEnter(QAbstractButton* button, Qt::Key key = Qt::Key_Return)
    {
        QWidget* window = button->window();
        window->show();
        test::MakeActive(window);
        button->setFocus(Qt::TabFocusReason);
        EXPECT_TRUE(button->hasFocus()) << button->objectName().toStdString();
        QSignalSpy clicked(button, &QAbstractButton::clicked);
        QTest::keyClick(button, key);
        return !clicked.isEmpty() || clicked.wait();
    }
};

} // namespace

TEST_F(EnterKey, PressesTheFocusedButtonOfEachWindow)
{
    // The main window's destroying button asks first (No, by the script).
    form1->PageControl1->setCurrentIndex(2);
    form1->JvFilenameEdit3->setText(QString::fromStdString(path("a.txt")));
    EXPECT_TRUE(pressedByEnter(form1->Button4));
    EXPECT_FALSE(shown().isEmpty());
    form1->hide();

    // The quick dialog's button, with no password typed, says so.
    open(form3, {path("a.txt")});
    EXPECT_TRUE(pressedByEnter(form3->Button1, Qt::Key_Enter));
    EXPECT_EQ(shown(), QStringList{"information: Не указан пароль шифрования!"});
    form3->hide();

    // The progress window's Cancel closes it once the work is over.
    ui::ProgressWindow progress;
    auto* cancel = progress.findChild<QPushButton*>(QStringLiteral("Cancel"));
    EXPECT_TRUE(pressedByEnter(cancel));
    EXPECT_FALSE(progress.isVisible());
}

// In a message box Enter presses the focused button, not the default one.
TEST_F(EnterKey, PressesTheFocusedButtonOfAMessageBoxRatherThanItsDefault)
{
    QMessageBox box(QMessageBox::Question, QStringLiteral("Вельтрим"), QStringLiteral("?"),
                    QMessageBox::Yes | QMessageBox::No);
    box.setDefaultButton(QMessageBox::Yes);
    EXPECT_TRUE(pressedByEnter(box.button(QMessageBox::No)));
    EXPECT_EQ(box.clickedButton(), box.button(QMessageBox::No));
}

// A check box is not pressed by Enter.
TEST_F(EnterKey, LeavesCheckBoxesAlone)
{
    form1->show();
    test::MakeActive(form1.get());
    form1->PDJXPCheckBox1->setFocus(Qt::TabFocusReason);
    QTest::keyClick(form1->PDJXPCheckBox1, Qt::Key_Return);
    EXPECT_FALSE(form1->PDJXPCheckBox1->isChecked());
}
