/*
 * Works the main window as a user would, by setting field texts, clicking buttons and sending
 * keys, and then reads back widget states, the clipboard, files and message boxes. While the
 * fixture's script is installed, boxes are recorded instead of opened: messages.answers supplies
 * the replies, messages.onBox runs code in the middle of one, and shown() returns those recorded
 * since its last call. A test therefore has to call shown() after each step whose boxes it wants
 * to tell from the next step's. Tests that change state outside the form, such as environment
 * variables or the script itself, put it back before they end.
 */
#include "MainWindowFixture.h"

#include "files/Wipe.h"
#include "support/ActiveWindow.h"
#include "support/Immutable.h"
#include "ui/Fields.h"
#include "ui/ProgressWindow.h"
#include "ui/Toolkit.h"
#include "ui/Unit2.h"
#include "ui/Unit3.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QScreen>
#include <QTabWidget>
#include <QTest>
#include <QTimer>

#include <filesystem>
#include <sys/file.h>
#include <sys/resource.h>

using namespace veltrim;
using test::exists;
using test::readFile;
using test::writeFile;
namespace fs = std::filesystem;

namespace {

using MainWindow = test::MainWindowTest;

// Labels, buttons and group boxes share no accessor for their text, so each type is tried in turn.
QString textOf(QWidget* widget)
{
    if (auto* label = qobject_cast<QLabel*>(widget)) {
        return label->text();
    }
    // Check boxes are caught here as well as push buttons, since both derive from QAbstractButton.
    if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
        return button->text();
    }
    if (auto* box = qobject_cast<QGroupBox*>(widget)) {
        return box->title();
    }
    // A null QString equals an empty one, so a control of some other type fails against the
    // table's texts, none of which is empty.
    return {};
}

} // namespace

// Looks controls up by object name rather than through the form's members, so the names set at run
// time are tested too. The tables hold the expected state of a newly built form, which is why
// nothing is typed before the checks.
TEST_F(MainWindow, ControlsCarryTheirNamesAndTexts)
{
    // clang-format off
    const std::pair<const char*, const char*> controls[] = {
        {"GroupBox1", "Шифрование"}, {"GroupBox7", "Работа с одним файлом"},
        {"JvLabel17", "Выберите файл для шифрования"}, {"JvLabel18", "Название шифрованного файла"},
        {"GroupBox8", "Работа с каталогом"}, {"JvLabel19", "Выберите каталог для шифрования"},
        {"GroupBox9", "Опции шифрования"}, {"JvLabel20", "Пароль для шифрования"}, {"JvLabel21", "Повторите пароль"},
        {"PDJXPCheckBox1", "Удалить исходный файл после шифрования"}, {"Button10", "Шифрование"},
        {"GroupBox2", "Расшифровка"}, {"GroupBox4", "Работа с одним файлом"},
        {"JvLabel2", "Выберите файл для расшифрования"}, {"JvLabel1", "Название расшифрованного файла"},
        {"GroupBox5", "Работа с каталогом"}, {"JvLabel3", "Выберите каталог для расшифрования"},
        {"GroupBox6", "Опции расшифрования"}, {"JvLabel4", "Пароль для расшифрования"}, {"Button1", "Расшифрование"},
        {"GroupBox3", "Удаление без восстановления"}, {"JvLabel9", "Выберите файл для полного удаления"},
        {"JvLabel15", "Выберите каталог для полного удаления"}, {"JvLabel16", "Восстановление будет невозможно"},
        {"Button4", "Удалить навсегда"},
        {"JvGroupBox3", "Интеграция программы в проводник"}, {"Button5", "Регистрация расширения \"ciphered\""},
        {"Button6", "Удалить расширения \"ciphered\""}, {"Button7", "Добавить в меню"}, {"Button8", "Удалить из меню"},
        {"JvLabel7", "Перед регистрацией расширения необходимо скопировать файл программы в папку, из которой "
                     "программа будет запускаться"},
        {"Button9", "Создать ярлык на рабочем столе"},
        {"JvLabel5", "Формат .ciphered шифрует файл блоками по 8 байт: последние (длина mod 8) байт каждого файла "
                     "остаются открытыми, а файл от 1 до 7 байт записывается без изменений. Такой файл программа не "
                     "называет зашифрованным и после шифрования не уничтожает."},
        {"JvLabel8", "После шифрования, файл будет невозможно восстановить при утере пароля!!! Даже автор не сможет помочь"},
        {"Button2", "Выход"},
    };
    // clang-format on
    for (const auto& [name, text] : controls) {
        // The search goes through all levels below the form, so a control may move to another
        // group without failing here.
        auto* widget = form->findChild<QWidget*>(QString::fromLatin1(name));
        ASSERT_NE(widget, nullptr) << name;
        EXPECT_EQ(textOf(widget), QString::fromUtf8(text)) << name;
    }
    for (const char* name : {"JvFilenameEdit1", "JvEdit1", "JvDirectoryEdit1", "JvEdit2", "JvEdit5", "JvFilenameEdit2",
                             "JvEdit3", "JvDirectoryEdit2", "JvEdit4", "JvFilenameEdit3", "JvDirectoryEdit3"}) {
        auto* field = form->findChild<QLineEdit*>(QString::fromLatin1(name));
        // This has to stop the test, because the next line dereferences the pointer.
        ASSERT_NE(field, nullptr) << name;
        EXPECT_TRUE(field->text().isEmpty() && field->isEnabled()) << name;
    }
    EXPECT_EQ(form->JvEdit2->echoMode(), QLineEdit::Password);
    EXPECT_EQ(form->JvEdit4->echoMode(), QLineEdit::Password);
    // The repeat stands under the password it repeats, and Tab leads there from it.
    auto* repeat = form->findChild<QLineEdit*>("JvEdit5");
    EXPECT_EQ(repeat->echoMode(), QLineEdit::Password);
    // Final layout positions and keyboard focus both need a window that is shown and active.
    form->show();
    test::MakeActive(form.get());
    // y() counts from the parent widget, so the two height comparisons that follow make sense only
    // between children of the same group box.
    EXPECT_EQ(repeat->parentWidget(), form->GroupBox9);
    EXPECT_GT(repeat->y(), form->JvEdit2->y());
    EXPECT_LT(repeat->y(), form->PDJXPCheckBox1->y());
    form->JvEdit2->setFocus();
    QTest::keyClick(form->JvEdit2, Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), repeat);

    const QStringList pages = {"Шифрование", "Расшифровка", "Удаление без восстановления", "Информация"};
    // The loop reads exactly four titles; a fifth page would go unnoticed without this count.
    ASSERT_EQ(form->PageControl1->count(), 4);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(form->PageControl1->tabText(i), pages[i]);
    }
    EXPECT_EQ(form->PageControl1->currentIndex(), 0);
    // One enabled button is enough to fail this: with every path field empty, no page has anything
    // to start on.
    EXPECT_FALSE(form->Button10->isEnabled() || form->Button1->isEnabled() || form->Button4->isEnabled());
    EXPECT_FALSE(form->PDJXPCheckBox1->isChecked());
    // At least the classic size; larger where the font needs it, and the user may enlarge it.
    EXPECT_GE(form->width(), 520);
    EXPECT_GE(form->height(), 366);
    // Equal minimum and maximum sizes would mean a window of fixed size.
    EXPECT_NE(form->minimumSize(), form->maximumSize());
}

// A known text is put on the clipboard, then copying is tried through the slot and through Ctrl+C,
// Ctrl+X and Ctrl+Insert. An unchanged clipboard shows that nothing was copied, and an unchanged
// box shows that the cut did not remove the password either.
TEST_F(MainWindow, PasswordBoxesLetNothingOut)
{
    // The cast gives both entries the one type that a braced list in a range loop must have.
    for (QLineEdit* box : {static_cast<QLineEdit*>(form->JvEdit2), form->findChild<QLineEdit*>("JvEdit5")}) {
        SCOPED_TRACE(box->objectName().toStdString());
        box->setText(QStringLiteral("тайна"));
        // Without a selection there would be nothing to copy or cut, and the test would pass
        // whatever the box does.
        box->selectAll();
        QApplication::clipboard()->setText(QStringLiteral("before"));
        box->copy();
        for (const auto key : {Qt::Key_C, Qt::Key_X, Qt::Key_Insert}) {
            QKeyEvent press(QEvent::KeyPress, key, Qt::ControlModifier);
            QApplication::sendEvent(box, &press);
        }
        EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("before"));
        EXPECT_EQ(box->text(), QStringLiteral("тайна"));
        // Dragging the selected text to another window would be one more way out, past the
        // clipboard.
        EXPECT_FALSE(box->dragEnabled());
    }
}

// Without quotes a value ends at the first space unless the whole text names something on disk:
// "missing file.txt" gives "missing", while "My Docs/a b.txt" stays whole. Quotes keep spaces in
// any case, so "/a b" followed by c gives /a b. Leading spaces are skipped, and an existing folder
// ends in exactly one slash.
TEST_F(MainWindow, FileFieldValue)
{
    // Has to come before the cases are checked, since the paths with spaces are kept whole only
    // because they exist.
    writeFile(path("My Docs/a b.txt"), "x");
    const QString file = qpath("My Docs/a b.txt");
    const QString folder = qpath("My Docs");
    // clang-format off
    const std::pair<QString, QString> cases[] = {
        {file,                             file},
        {u'"' + file + u'"',               file},
        {folder,                           folder + u'/'},
        {folder + u'/',                    folder + u'/'},
        {qpath("missing file.txt"),        qpath("missing")},
        {QStringLiteral("  /x/y z"),       QStringLiteral("/x/y")},
        {QStringLiteral("\"/a b\" c"),     QStringLiteral("/a b")},
        {QString(),                        QString()},
    };
    // clang-format on
    for (const auto& [text, value] : cases) {
        EXPECT_EQ(ui::FileFieldValue(text), value) << text.toStdString();
    }
}

// Each step changes one field; the columns are the states that the change rules leave.
TEST_F(MainWindow, ChangeRules)
{
    // One edit and the state expected right after it: the start button, the field that competes
    // with the edited one, and the text of the output name. The output is compared only on rows
    // that name an output field.
    struct Step {
        QLineEdit* field;
        QString text;
        bool button;
        bool otherEnabled;
        QString output;
    };
    writeFile(path("report.doc.ciphered"), "x");
    // Decryption takes the suffix off, giving report.doc, where encryption adds it, turning /a
    // into /a.ciphered.
    const QString encrypted = qpath("report.doc.ciphered");
    ui::TForm1& f = *form;
    // clang-format off
    const std::vector<std::tuple<QPushButton*, QLineEdit*, QLineEdit*, std::vector<Step>>> pages = {
        {f.Button10, f.JvDirectoryEdit1, f.JvEdit1, {
            {f.JvFilenameEdit1, "/", true, false, "/.ciphered"},
            {f.JvFilenameEdit1, "/a", true, false, "/a.ciphered"},
            {f.JvFilenameEdit1, "/a b", true, false, "/a.ciphered"},
            {f.JvFilenameEdit1, "", false, true, ".ciphered"},
        }},
        {f.Button10, f.JvFilenameEdit1, nullptr, {
            {f.JvDirectoryEdit1, "/tmp", true, false, {}},
            {f.JvDirectoryEdit1, "", false, true, {}},
        }},
        {f.Button1, f.JvDirectoryEdit2, f.JvEdit3, {
            {f.JvFilenameEdit2, encrypted, true, false, qpath("report.doc")},
            {f.JvFilenameEdit2, "", false, true, ""},
        }},
        {f.Button1, f.JvFilenameEdit2, nullptr, {
            {f.JvDirectoryEdit2, "/tmp", true, false, {}},
            {f.JvDirectoryEdit2, "", false, true, {}},
        }},
        // Both fields of the destruction page stay enabled; the button follows the field changed last.
        {f.Button4, f.JvDirectoryEdit3, nullptr, {
            {f.JvFilenameEdit3, "/x", true, true, {}},
            {f.JvDirectoryEdit3, "/tmp", true, true, {}},
            {f.JvDirectoryEdit3, "", false, true, {}},
            {f.JvFilenameEdit3, "/y", true, true, {}},
        }},
    };
    // clang-format on
    for (const auto& [button, other, output, steps] : pages) {
        // The steps share one form, so each starts from the state the last one left. Clearing a
        // field at the end of a row enables the competing field, which the next row then edits.
        // Clearing also leaves different output names: ".ciphered" on the encryption page, an
        // empty text on the decryption page.
        for (const auto& step : steps) {
            SCOPED_TRACE(step.field->objectName().toStdString() + " := " + step.text.toStdString());
            step.field->setText(step.text);
            EXPECT_EQ(button->isEnabled(), step.button);
            EXPECT_EQ(other->isEnabled(), step.otherEnabled);
            if (output != nullptr) {
                EXPECT_EQ(output->text(), step.output);
            }
        }
    }
}

// A close request that arrives while a click is still being handled must not hide the window until
// that click has returned.
TEST_F(MainWindow, ClosingWaitsForTheRunningClick)
{
    form->show();
    // With a missing path and no repeated password the click ends in a single message box, which
    // is all the test needs to get inside it.
    form->JvFilenameEdit1->setText(qpath("missing"));
    form->JvEdit2->setText("p");
    bool visibleAfterClose = false;
    // Called from within the message, so the click handler is still on the stack when close() is
    // tried.
    messages.onBox = [&] {
        form->close();
        visibleAfterClose = form->isVisible();
    };
    form->Button10->click();
    EXPECT_TRUE(visibleAfterClose);
    EXPECT_FALSE(form->isVisible());
    // A second box would mean that the postponed close asked something or that the work went on
    // after the message.
    EXPECT_EQ(shown().size(), 1);
}

// The first three buttons add the file type, the menu entry and the shortcut; the last two remove
// the menu entry and the file type, so there is something to remove. The expected messages follow
// the same order.
TEST_F(MainWindow, InformationPageButtons)
{
    // The test process has a private desktop of its own (see the test main).
    for (QPushButton* button : {form->Button5, form->Button7, form->Button9, form->Button8, form->Button6}) {
        button->click();
    }
    EXPECT_EQ(shown(), (QStringList{"information: Расширение зарегистрированно в реестре",
                                    "information: Пункт в меню проводника добавлен успешно",
                                    "information: Ярлык программы на рабочем столе создан",
                                    "information: Пункт в меню проводника удален успешно",
                                    "information: Расширение удалено из реестра"}));

    // A data folder that cannot be written: the error box, and no success message.
    const QByteArray saved = qgetenv("XDG_DATA_HOME");
    // A plain file stands where the data folder should be, so nothing can be created below it,
    // whatever rights the test runs with.
    writeFile(path("not a folder"), "");
    qputenv("XDG_DATA_HOME", QByteArray::fromStdString(path("not a folder")));
    form->Button5->click();
    // Put back before any assertion, because a failed ASSERT leaves the test at once and later
    // tests in this process would inherit the broken path.
    qputenv("XDG_DATA_HOME", saved);
    QStringList boxes = shown();
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_TRUE(boxes[0].startsWith("error: Cannot write file \"" + qpath("not a folder"))) << boxes[0].toStdString();

    // A list of default programs that the desktop cannot read: left as it is, and the error box says so.
    const QByteArray config = qgetenv("XDG_CONFIG_HOME");
    // Only the configuration folder is moved this time; the data folder is usable again, so the
    // failure can come only from the list of default programs.
    qputenv("XDG_CONFIG_HOME", QByteArray::fromStdString(path("config")));
    // An entry outside any [group] is not valid in a desktop key file, which makes the list
    // unreadable as a whole.
    writeFile(path("config/mimeapps.list"), "no group\n");
    form->Button5->click();
    qputenv("XDG_CONFIG_HOME", config);
    EXPECT_EQ(readFile(path("config/mimeapps.list")), "no group\n");
    EXPECT_EQ(shown(), QStringList{"error: Список программ по умолчанию \"" + qpath("config/mimeapps.list")
                                   + "\" не читается рабочим столом; тип файлов не назначен."});
}

namespace {

// The colour of a button's caption as drawn: the pixel inside it that stands out most from the
// button's face.
QColor captionColour(QPushButton* button)
{
    // Draws the widget into an image in its present state, so the enabled and disabled looks can
    // be taken one after the other.
    const QImage image = button->grab().toImage();
    // Four pixels are left out on each side so that the button's border cannot win as the
    // strongest colour.
    const QRect inside = image.rect().adjusted(4, 4, -4, -4);
    // Sampled at the left end at mid height, which a centred caption does not reach.
    const QColor face = image.pixelColor(inside.left(), inside.center().y());
    QColor strongest = face;
    int strongestDistance = 0;
    for (int y = inside.top(); y <= inside.bottom(); ++y) {
        for (int x = inside.left(); x <= inside.right(); ++x) {
            const QColor c = image.pixelColor(x, y);
            // The sum of the three channel differences, from 0 to 765: a face of (240, 240, 240)
            // and a pixel of (200, 40, 40) give 40 + 200 + 200 = 440. Smoothed edges of letters
            // blend into the face and score lower than their cores.
            const int distance =
                std::abs(c.red() - face.red()) + std::abs(c.green() - face.green()) + std::abs(c.blue() - face.blue());
            // Ties keep the first pixel found, and a button with no visible caption returns the
            // face colour itself.
            if (distance > strongestDistance) {
                strongestDistance = distance;
                strongest = c;
            }
        }
    }
    return strongest;
}

// Red sits at 0 on a hue circle that ends at 359, so the range wraps round: 350 and 10 both count,
// 20 does not.
bool reddish(const QColor& c)
{
    return c.hslHue() <= 15 || c.hslHue() >= 345;
}

} // namespace

// A disabled start button must look disabled: its caption greyed, in the hue of its page.
TEST_F(MainWindow, DisabledStartButtonsLookDisabled)
{
    form->show();
    for (QPushButton* button : {form->Button10, form->Button1, form->Button4}) {
        SCOPED_TRACE(button->objectName().toStdString());
        // Set directly, past the rules that tie the button to its fields, as only the drawing
        // matters here.
        button->setEnabled(true);
        const QColor enabled = captionColour(button);
        button->setEnabled(false);
        const QColor disabled = captionColour(button);
        EXPECT_TRUE(reddish(enabled)) << enabled.name().toStdString();
        EXPECT_TRUE(reddish(disabled)) << disabled.name().toStdString();
        // Less than half the colour must be left: with an enabled saturation of 200, the disabled
        // one may be 99 at most.
        EXPECT_LT(disabled.hslSaturation(), enabled.hslSaturation() / 2) << disabled.name().toStdString();
        EXPECT_GT(disabled.lightness(), enabled.lightness()) << disabled.name().toStdString();
    }
}

// Enter in a password box starts the page's operation, but only while its start button is enabled.
TEST_F(MainWindow, EnterInAPasswordBoxStartsThePage)
{
    // clang-format off
    const struct { QLineEdit* field; QLineEdit* password; } pages[] = {
        {form->JvFilenameEdit1, form->JvEdit2},
        {form->JvFilenameEdit1, form->findChild<QLineEdit*>("JvEdit5")},
        {form->JvDirectoryEdit2, form->JvEdit4},
    };
    // clang-format on
    for (const auto& page : pages) {
        SCOPED_TRACE(page.password->objectName().toStdString());
        // An empty path field keeps the start button disabled, so the Enter that follows must have
        // no effect.
        page.field->clear();
        QTest::keyClick(page.password, Qt::Key_Return);
        EXPECT_EQ(shown(), QStringList());
        page.field->setText(qpath("missing"));
        // The complaint about the empty password shows that the operation was started, and it
        // comes before the path is looked at, so no file is needed.
        QTest::keyClick(page.password, Qt::Key_Return);
        EXPECT_EQ(shown(), QStringList{"information: Не указан пароль шифрования!"});
        page.field->clear();
    }
}

// After a click that leaves the start button disabled, focus is on the page's first field, not on
// "Выход", where a Space would end the program.
TEST_F(MainWindow, FocusStaysOnThePageAfterTheWork)
{
    writeFile(path("victim.txt"), "x");
    form->show();
    test::MakeActive(form.get());
    // A widget on a hidden page cannot hold the focus, so the page has to be in front first.
    form->PageControl1->setCurrentWidget(form->TabSheet7);
    // No comes first because Yes destroys the file that both rounds name.
    for (const bool answer : {false, true}) {
        SCOPED_TRACE(answer);
        // The round before left the button disabled; filling the field enables it again, without
        // which the Space would do nothing.
        form->JvFilenameEdit3->setText(qpath("victim.txt"));
        form->Button4->setFocus();
        messages.answers = {answer};
        QTest::keyClick(form->Button4, Qt::Key_Space);
        // A refusal shows the question alone; a consent is followed by a second box.
        EXPECT_EQ(shown().size(), answer ? 2 : 1);
        EXPECT_FALSE(form->Button4->isEnabled());
        EXPECT_EQ(QApplication::focusWidget(), form->JvFilenameEdit3);
    }
}

// Every window carries the program's icon, not the toolkit's.
TEST_F(MainWindow, WindowsShowTheProgramsIcon)
{
    // QIcon has no comparison of its own, so the icons are compared as drawn at one size.
    const QImage expected = ui::ProgramIcon().pixmap(32, 32).toImage();
    // Null images are equal to each other, so a missing program icon would otherwise let every
    // window pass.
    ASSERT_FALSE(expected.isNull());
    ui::TForm2 form2;
    ui::TForm3 form3;
    for (QWidget* window : {static_cast<QWidget*>(form.get()), static_cast<QWidget*>(&form2),
                            static_cast<QWidget*>(&form3), static_cast<QWidget*>(form->JvProgressDialog1)}) {
        EXPECT_EQ(window->windowIcon().pixmap(32, 32).toImage(), expected) << window->objectName().toStdString();
    }
}

// A real box, placed and sized as the user sees it: centred on the screen whatever its parent, and
// wide enough for its caption with the title bar's icon and buttons.
TEST_F(MainWindow, MessageBoxesAreCentredAndShowTheirCaption)
{
    // Real boxes are needed here, since a scripted one has no window to measure.
    ui::SetMessageScript(nullptr);
    form->show();
    // With the form in the corner, a box centred on its parent would land far from the middle of
    // the screen.
    form->move(0, 0);
    const QRect screen = form->screen()->availableGeometry();
    // clang-format off
    const std::function<void()> boxes[] = {
        [this] { ui::ShowInformation(form.get(), QStringLiteral("Не указан пароль")); },
        [this] { ui::ShowError(form.get(), QStringLiteral("x")); },
        [this] { ui::AskConfirmation(form.get(), QStringLiteral("?")); },
    };
    // clang-format on
    for (const auto& box : boxes) {
        QRect geometry;
        QString caption;
        // Has to be queued before box() is called: that call blocks in the box's own event loop,
        // and the timer fires inside it.
        QTimer::singleShot(0, [&] {
            QWidget* shownBox = QApplication::activeModalWidget();
            ASSERT_NE(shownBox, nullptr);
            // The box sizes itself again when its layout's request, posted as it was shown, is taken.
            EXPECT_TRUE(QTest::qWaitForWindowExposed(shownBox));
            QCoreApplication::sendPostedEvents(shownBox, QEvent::LayoutRequest);
            geometry = shownBox->geometry();
            caption = shownBox->windowTitle();
            EXPECT_EQ(shownBox->windowIcon().pixmap(16, 16).toImage(), ui::ProgramIcon().pixmap(16, 16).toImage());
            // Ends the box's event loop so that box() returns; the position and caption were
            // copied out first because the box may not outlive the call.
            shownBox->close();
        });
        box();
        SCOPED_TRACE(caption.toStdString());
        // Horizontal and vertical offsets are added together: 5 and 3 pass, 5 and 4 do not.
        EXPECT_LE((geometry.center() - screen.center()).manhattanLength(), 8);
        QFont bold = form->font();
        bold.setBold(true);
        // The extra 4 * 32 is 128 pixels, so a caption 90 pixels wide in bold needs a box at least
        // 218 wide.
        EXPECT_GE(geometry.width(), QFontMetrics(bold).horizontalAdvance(caption) + 4 * 32);
    }
    // The fixture's script goes back in place, so that boxes are recorded again rather than
    // waiting for a user.
    ui::SetMessageScript(&messages);
}
