// The main window: its assembly, the wiring of its controls, the change rules between its fields,
// the guard its click handlers run through, and the handlers themselves.
#include "ui/Unit1.h"

#include "files/CipherFile.h"
#include "files/PathRules.h"
#include "files/Unprotected.h"
#include "platform/Paths.h"
#include "shell/FileType.h"
#include "shell/LauncherTrust.h"
#include "shell/MenuEntry.h"
#include "shell/Shortcut.h"
#include "startup/Startup.h"
#include "ui/EnterKey.h"
#include "ui/Fields.h"
#include "ui/JudgedDecryption.h"
#include "ui/MessageBoxes.h"
#include "ui/PasswordRepeat.h"
#include "ui/PasswordText.h"
#include "ui/ProgressWindow.h"
#include "ui/QuickStart.h"
#include "ui/ScreenRoom.h"
#include "ui/StrengthMeter.h"
#include "ui/Toolkit.h"
#include "ui/UnprotectedTexts.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QLabel>
#include <QPushButton>

#include <optional>
#include <string>
#include <vector>

namespace veltrim::ui {

TForm1* Form1 = nullptr;

namespace {

// Enter in a password box works as the page's start button while that is enabled.
void startOnEnter(QLineEdit* field, QPushButton* start)
{
    QObject::connect(field, &QLineEdit::returnPressed, start, [start] {
        if (start->isEnabled()) {
            start->click();
        }
    });
}

} // namespace

TForm1::TForm1(QWidget* parent)
    : QMainWindow(parent)
{
    setObjectName(QStringLiteral("Form1"));
    // The program's first window: every other one is shown with it.
    PressFocusedButtonsOnEnter();
    setWindowTitle(QString::fromUtf8(startup::kApplicationTitle));
    setWindowIcon(ProgramIcon());
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint
                   | Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint);

    buildPages();

    JvProgressDialog1 = new ProgressWindow(this);
    colourPages();
    // 520 x 366 at an 8-point font; the layouts make it larger where the user's font needs more, and
    // the user may enlarge it. Never larger than the screen's free area: the pages scroll there.
    const QSize room = RoomOnScreen(this);
    // Where the screen is too narrow for the pages, the fields' captions wrap (only there: a wrapping
    // label asks for more height than its one line).
    if (sizeHint().width() > room.width()) {
        for (QLabel* caption : findChildren<QLabel*>()) {
            if (caption->buddy() != nullptr) {
                caption->setWordWrap(true);
            }
        }
    }
    setMinimumSize(sizeHint().boundedTo(room));
    resize(QSize(520, 366).expandedTo(sizeHint()).boundedTo(room));
    CentreOnScreen(this);

    connectHandlers();
    FormCreate();
}

TForm1::~TForm1() = default;

void TForm1::connectHandlers()
{
    connect(JvFilenameEdit1, &QLineEdit::textChanged, this, &TForm1::JvFilenameEdit1Change);
    connect(JvDirectoryEdit1, &QLineEdit::textChanged, this, &TForm1::JvDirectoryEdit1Change);
    connect(JvFilenameEdit2, &QLineEdit::textChanged, this, &TForm1::JvFilenameEdit2Change);
    connect(JvDirectoryEdit2, &QLineEdit::textChanged, this, &TForm1::JvDirectoryEdit2Change);
    connect(JvFilenameEdit3, &QLineEdit::textChanged, this, &TForm1::JvFilenameEdit3Change);
    connect(JvDirectoryEdit3, &QLineEdit::textChanged, this, &TForm1::JvDirectoryEdit3Change);

    connectStartButton(Button10, &TForm1::PDJXPButton1Click, JvEdit2, {JvFilenameEdit1, JvDirectoryEdit1});
    startOnEnter(JvEdit5, Button10);
    connectStartButton(Button1, &TForm1::PDJXPButton2Click, JvEdit4, {JvFilenameEdit2, JvDirectoryEdit2});
    connectStartButton(Button4, &TForm1::PDJXPButton5Click, nullptr, {JvFilenameEdit3, JvDirectoryEdit3});
    connect(Button2, &QPushButton::clicked, this, [this] { runClick(&TForm1::PDJXPButton4Click); });
    connect(Button5, &QPushButton::clicked, this, [this] { runClick(&TForm1::PDJXPButton6Click); });
    connect(Button6, &QPushButton::clicked, this, [this] { runClick(&TForm1::PDJXPButton7Click); });
    connect(Button7, &QPushButton::clicked, this, [this] { runClick(&TForm1::PDJXPButton8Click); });
    connect(Button8, &QPushButton::clicked, this, [this] { runClick(&TForm1::PDJXPButton9Click); });
    connect(Button9, &QPushButton::clicked, this, [this] { runClick(&TForm1::PDJXPButton3Click); });
}

namespace {

void focusFirstEnabled(const std::vector<QWidget*>& fields)
{
    for (QWidget* field : fields) {
        // A disabled widget cannot take the focus. When none of the fields is enabled, the focus
        // stays where it is.
        if (field->isEnabled()) {
            field->setFocus(Qt::OtherFocusReason);
            return;
        }
    }
}

} // namespace

// Enter in the page's password box works as its start button while that is enabled. When a click
// leaves the start button disabled, focus goes back to the page's first field: it would otherwise
// move on to "Выход", where a Space ends the program.
void TForm1::connectStartButton(QPushButton* start, void (TForm1::*handler)(), QLineEdit* password,
                                std::initializer_list<QWidget*> fields)
{
    connect(start, &QPushButton::clicked, this, [this, start, handler, fields = std::vector<QWidget*>(fields)] {
        runClick(handler);
        if (!start->isEnabled()) {
            focusFirstEnabled(fields);
        }
    });
    if (password != nullptr) {
        startOnEnter(password, start);
    }
}

void TForm1::FormCreate()
{
    // Kept in startup::MenuCommand for the two menu buttons, which pass it on to
    // shell::SetMenuEntry(). It is built in the constructor and so is there before either can be
    // pressed.
    startup::MenuCommand = shell::BuildMenuCommand(platform::RunningProgramPath());
}

bool TForm1::FormShow()
{
    startup::CommandLinePath = startup::JoinCommandLine(startup::ProgramParameters);
    if (startup::ChooseStartMode(startup::CommandLinePath) == startup::StartMode::Window) {
        return true;
    }
    ShowQuickDialog(this);
    close();
    return false;
}

// Change rules: the file and directory fields of a page exclude each other, and the start button
// follows the field changed last.

namespace {

void followField(bool empty, QPushButton* start, QWidget* otherField)
{
    // A path typed into JvFilenameEdit1 enables Button10 and disables JvDirectoryEdit1; emptying
    // it does the reverse. That way a click on a cipher page normally finds one of the two fields
    // filled.
    start->setEnabled(!empty);
    otherField->setEnabled(empty);
}

} // namespace

void TForm1::JvFilenameEdit1Change()
{
    // value() and not the raw text decides here, as it is also what names the file when the click
    // keeps the source.
    const QString value = JvFilenameEdit1->value();
    // The suggestion is written anew at each change of the source, so a name typed by hand into
    // JvEdit1 lasts only until the source changes. Code that clears both fields has to clear the
    // source first.
    JvEdit1->setText(QString::fromStdString(files::EncryptedName(value.toStdString())));
    followField(value.isEmpty(), Button10, JvDirectoryEdit1);
}

void TForm1::JvDirectoryEdit1Change()
{
    followField(JvDirectoryEdit1->text().isEmpty(), Button10, JvFilenameEdit1);
}

void TForm1::JvFilenameEdit2Change()
{
    const QString value = JvFilenameEdit2->value();
    // The proposed name is the source's without its extension, and like the one for encryption it
    // replaces what was typed before.
    JvEdit3->setText(QString::fromStdString(files::StripCipheredExtension(value.toStdString())));
    followField(value.isEmpty(), Button1, JvDirectoryEdit2);
}

void TForm1::JvDirectoryEdit2Change()
{
    followField(JvDirectoryEdit2->text().isEmpty(), Button1, JvFilenameEdit2);
}

void TForm1::JvFilenameEdit3Change()
{
    // Neither field on this page disables the other. With both filled, one click deals with the
    // directory first and then with the file, each after a question of its own.
    Button4->setEnabled(!JvFilenameEdit3->value().isEmpty());
}

void TForm1::JvDirectoryEdit3Change()
{
    Button4->setEnabled(!JvDirectoryEdit3->text().isEmpty());
}

void TForm1::runClick(void (TForm1::*handler)())
{
    // Message boxes and the progress window keep events coming while a handler is at work, so a
    // second click can arrive before the first has returned.
    if (m_busy) {
        return;
    }
    m_busy = true;
    // The flag is reset on the next line without a guard object. This depends on RunHandler()
    // turning a handler's exception into the error box: one that got past it would leave m_busy
    // set and make the buttons deaf.
    RunHandler(this, [&] { (this->*handler)(); });
    m_busy = false;
    // m_busy has to be false by now, or closeEvent() would refuse this close as it refused the
    // user's.
    if (m_closeRequested) {
        close();
    }
}

void TForm1::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    // A window manager's frame, known by now on some desktops, takes room of its own.
    const QSize room = RoomOnScreen(this);
    setMinimumSize(minimumSize().boundedTo(room));
    resize(size().boundedTo(room));
    colourTexts();
}

void TForm1::closeEvent(QCloseEvent* event)
{
    // Closing while a click runs would end the program under the running batch: it is asked to stop
    // after the files in hand, and the window closes afterwards.
    if (m_busy) {
        // Only noted here; runClick() closes the window once its handler has returned.
        // requestStop() merely asks, so the step in hand may go on for a while after this event
        // has been ignored.
        m_closeRequested = true;
        JvProgressDialog1->requestStop();
        event->ignore();
        return;
    }
    QMainWindow::closeEvent(event);
}

void TForm1::PDJXPButton1Click()
{
    m_notices.clear(); // those of an earlier click that ended in an error
    if (JvEdit2->text().isEmpty()) {
        ShowInformation(this, QStringLiteral("Не указан пароль шифрования!"));
        return;
    }
    // Sources are destroyed only after a password typed twice alike.
    if (!RepeatAgrees(this, JvEdit2, JvEdit5, PDJXPCheckBox1->isChecked())) {
        return;
    }
    // A weak password is told before anything is destroyed after it; the answer that keeps the
    // sources returns to the password.
    if (PDJXPCheckBox1->isChecked() && !GoOnWithAWeakPassword(this, *Strength1, JvDirectoryEdit1->text().isEmpty())) {
        JvEdit2->setFocus();
        JvEdit2->selectAll();
        return;
    }
    const auto password = PasswordBytes(JvEdit2->text());

    if (!JvDirectoryEdit1->text().isEmpty()) {
        // Every regular file of the tree, names without a full stop too; a tree whose files may be
        // destroyed is walked for destruction from the start.
        files::Batch batch(batchEvents(), PDJXPCheckBox1->isChecked() ? files::Purpose::Destroy : files::Purpose::Copy);
        const std::string directory = JvDirectoryEdit1->text().toStdString();
        if (!EncryptTree(batch, directory, password->view(), PDJXPCheckBox1->isChecked(), this)) {
            return;
        }
        if (PDJXPCheckBox1->isChecked()) {
            // Only the sources of copies that hide their files are offered for destruction.
            const std::optional<QString> question = WipeSourcesQuestion(batch);
            if (question && AskConfirmation(this, *question)) {
                if (!WipeSourcesOf(batch, this)) {
                    return;
                }
                ShowInformation(this, withNotices(FolderSourcesWipedText(batch)));
            } else {
                ShowInformation(this, FolderEncryptedText(batch, true));
            }
        } else {
            ShowInformation(this, FolderEncryptedText(batch, false));
        }
        JvDirectoryEdit1->clear();
        clearEncryptionPasswords();
    }

    if (!JvFilenameEdit1->text().isEmpty()) {
        // A source that may be destroyed is exactly the file named, never a part of the text.
        const std::string source = PDJXPCheckBox1->isChecked() ? ExistingFilePath(JvFilenameEdit1->text())
                                                               : JvFilenameEdit1->value().toStdString();
        const std::string destination = JvEdit1->text().toStdString();
        files::Transformed copy;
        const files::ProgressCallback progress = JvProgressDialog1->fileProgress(files::Step::Encrypt, source);
        JvProgressDialog1->run([&] { copy = files::EncryptFile(source, destination, password->view(), progress); },
                               ProgressWindow::SingleFile);
        if (files::LeftReadable(copy.sourceIdentity.size)) {
            // Its copy protects nothing: the source is not offered for destruction.
            ShowInformation(this, UnprotectedFileBox(copy, PDJXPCheckBox1->isChecked()));
        } else if (PDJXPCheckBox1->isChecked()) {
            if (AskConfirmation(this, QStringLiteral("Шифрование закончено. Удалить исходный файл?"))) {
                WipeFile(copy);
                ShowInformation(this, withNotices(QStringLiteral("Шифрование закончено. Исходный файл удален")));
            } else {
                ShowInformation(this, QStringLiteral("Шифрование закончено."));
            }
        } else {
            ShowInformation(this, QStringLiteral("Шифрование закончено."));
        }
        JvFilenameEdit1->clear();
        JvEdit1->clear();
        clearEncryptionPasswords();
    }

    Button10->setEnabled(false);
    clearEncryptionPasswords();
    PDJXPCheckBox1->setChecked(false);
}

void TForm1::clearEncryptionPasswords()
{
    JvEdit2->clear();
    JvEdit5->clear();
}

void TForm1::PDJXPButton2Click()
{
    if (JvEdit4->text().isEmpty()) {
        ShowInformation(this, QStringLiteral("Не указан пароль шифрования!"));
        return;
    }
    const auto password = PasswordBytes(JvEdit4->text());

    if (!JvDirectoryEdit2->text().isEmpty()) {
        const std::string directory = JvDirectoryEdit2->text().toStdString();
        const std::optional<QString> outcome = DecryptTree(directory, password->view(), this);
        if (!outcome) {
            return;
        }
        ShowInformation(this, *outcome);
        JvDirectoryEdit2->clear();
        JvEdit4->clear();
    }

    if (!JvFilenameEdit2->text().isEmpty()) {
        const std::string source = JvFilenameEdit2->value().toStdString();
        const SingleDecryption done = DecryptAsking(
            this, source, JvEdit3->text().toStdString(), AfterDecryption::Keep,
            [&](const std::string& destination, const files::OutputCheck& check) {
                files::Transformed copy;
                const files::ProgressCallback progress = JvProgressDialog1->fileProgress(files::Step::Decrypt, source);
                JvProgressDialog1->run(
                    [&] { copy = files::DecryptFile(source, destination, password->view(), progress, nullptr, check); },
                    ProgressWindow::SingleFile);
                return copy;
            });
        ShowInformation(this, SingleOutcomeText(done));
        JvFilenameEdit2->clear();
        JvEdit4->clear();
        JvEdit3->clear();
    }
}

void TForm1::PDJXPButton5Click()
{
    m_notices.clear(); // those of an earlier click that ended in an error
    // Each question names exactly what it would destroy.
    const QString directory = JvDirectoryEdit3->text();
    if (!directory.isEmpty()
        && AskConfirmation(this, QStringLiteral("Каталог \"")
                                     + QString::fromStdString(platform::ShownPath(directory.toStdString()))
                                     + QStringLiteral("\" с содержимым будет удален навсегда. Удалить?"))) {
        // Every regular file is overwritten, names without a full stop too: the tree removal after
        // the batch would only unlink them.
        files::Batch batch(batchEvents(), files::Purpose::Destroy);
        const std::string tree = directory.toStdString();
        try {
            JvProgressDialog1->run([&] {
                batch.AddTree(tree, "*");
                batch.Destroy();
            });
        } catch (const files::Stopped&) {
            ShowInformation(this, withNotices(JvProgressDialog1->stoppedText(QStringLiteral("Удаление остановлено"),
                                                                             QStringLiteral("Уничтожено"))
                                              + QStringLiteral(". Каталог \"") + directory
                                              + QStringLiteral("\" и остальные файлы в нём остались на диске.")));
            return;
        }
        ShowInformation(this,
                        withNotices(QStringLiteral("Каталог ") + directory + QStringLiteral(" удален с содержимым")));
    }

    if (!JvFilenameEdit3->text().isEmpty()) {
        // A typed path that names nothing is an error, never a part of it that happens to exist.
        const std::string file = ExistingFilePath(JvFilenameEdit3->text());
        if (AskConfirmation(this, QStringLiteral("Файл \"") + QString::fromStdString(platform::ShownPath(file))
                                      + QStringLiteral("\" будет удален навсегда. Удалить?"))) {
            WipeFile(file);
            ShowInformation(
                this, withNotices(QStringLiteral("Файл ") + QString::fromStdString(file) + QStringLiteral(" удален")));
            JvFilenameEdit3->clear();
        }
    }

    JvFilenameEdit3->clear();
    JvDirectoryEdit3->clear();
}

void TForm1::PDJXPButton4Click()
{
    QApplication::quit();
}

// The information page ties the program into the desktop. Each success message follows only work
// that was done: a file that cannot be written ends the click with the error box instead.

void TForm1::PDJXPButton6Click()
{
    // The program's present path is what gets registered. A program moved afterwards is no longer
    // found there, which is why JvLabel7 asks for it to be copied to its final folder first.
    shell::RegisterFileType("ciphered", platform::RunningProgramPath());
    ShowInformation(this, QStringLiteral("Расширение зарегистрированно в реестре"));
}

void TForm1::PDJXPButton7Click()
{
    shell::UnregisterFileType("ciphered", "open");
    ShowInformation(this, QStringLiteral("Расширение удалено из реестра"));
}

void TForm1::PDJXPButton8Click()
{
    shell::SetMenuEntry(startup::kMenuKeyName, startup::kMenuCaption, startup::MenuCommand, true);
    ShowInformation(this, QStringLiteral("Пункт в меню проводника добавлен успешно"));
}

void TForm1::PDJXPButton9Click()
{
    // The last argument alone tells removal from adding. The key name must stay the one
    // PDJXPButton8Click() uses, or the entry it made would not be found.
    shell::SetMenuEntry(startup::kMenuKeyName, startup::kMenuCaption, startup::MenuCommand, false);
    ShowInformation(this, QStringLiteral("Пункт в меню проводника удален успешно"));
}

void TForm1::PDJXPButton3Click()
{
    const std::string link = shell::DesktopShortcutPath();
    shell::CreateShortcut(platform::RunningProgramPath(), link, "", startup::kProgramDescription, "");
    // Failing to mark it is no error: a desktop without the mark starts it anyway, or asks first.
    shell::MarkLauncherTrusted(link);
    ShowInformation(this, QStringLiteral("Ярлык программы на рабочем столе создан"));
}

} // namespace veltrim::ui
