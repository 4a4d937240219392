#include "QuickDialogFixture.h"

#include "files/OpenDecrypted.h"
#include "files/WipeReachText.h"
#include "platform/FileInUse.h"
#include "shell/AssociatedProgram.h"
#include "support/ActiveWindow.h"
#include "support/ErrorText.h"
#include "support/Immutable.h"
#include "support/PrivateDesktop.h"
#include "support/TempDir.h"
#include "ui/PathText.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QTest>
#include <QTimer>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <utility>

using namespace veltrim;
using test::decryptedContent;
using test::exists;
using test::readFile;
using test::withFileSizeLimit;
using test::writeFile;
namespace fs = std::filesystem;

namespace {

using QuickDialogs = test::QuickDialogTest;

// Strong enough that no weak-password question comes before a destruction, as typed and as the
// engine takes it (code page 1251).
const QString kKeyText = QStringLiteral("ключ-Щ7ы!вЁ2ю");
const std::string kKey = "\xEA\xEB\xFE\xF7-\xD9"
                         "7\xFB!\xE2\xA8"
                         "2\xFE";

} // namespace

TEST_F(QuickDialogs, ControlsAndFocus)
{
    // clang-format off
    const struct { ui::QuickDialog* dialog; const char* title; const char* caption; const char* repeat;
                   const char* button; QStringList modes; } dialogs[] = {
        {form2.get(), "Вельтрим. Расшифровка", "Пароль для расшифрования", nullptr, "Расшифровать файл",
         {"Расшифровать и запустить файл", "Только расшифровать файл", "Расшифровать и удалить шифрованный файл"}},
        {form3.get(), "Вельтрим. Шифрование", "Пароль для шифрования", "Повторите пароль", "Шифровать файл",
         {"Только шифровать файл", "Шифровать и удалить исходный файл"}},
    };
    // clang-format on
    for (const auto& d : dialogs) {
        startup::CommandLinePath = "/docs/report.doc ";
        d.dialog->show();
        test::MakeActive(d.dialog);
        EXPECT_EQ(d.dialog->windowTitle(), QString::fromUtf8(d.title));
        EXPECT_EQ(d.dialog->JvLabel3->text(), QStringLiteral("/docs/report.doc"));
        EXPECT_EQ(d.dialog->JvLabel6->text(), QString::fromUtf8(d.caption));
        EXPECT_EQ(d.dialog->Button1->text(), QString::fromUtf8(d.button));
        EXPECT_EQ(d.dialog->JvEdit4->echoMode(), QLineEdit::Password);
        EXPECT_EQ(QApplication::focusWidget(), d.dialog->JvEdit4);
        QWidget* next = d.dialog->JvEdit4->nextInFocusChain();
        // The encryption dialog asks for the password again, under the first box.
        auto* repeat = d.dialog->findChild<QLineEdit*>(QStringLiteral("JvEdit5"));
        auto* repeatCaption = d.dialog->findChild<QLabel*>(QStringLiteral("JvLabel7"));
        ASSERT_EQ(repeat != nullptr && repeatCaption != nullptr, d.repeat != nullptr);
        if (d.repeat != nullptr) {
            EXPECT_EQ(repeatCaption->text(), QString::fromUtf8(d.repeat));
            EXPECT_EQ(repeat->accessibleName(), QString::fromUtf8(d.repeat));
            EXPECT_EQ(repeat->echoMode(), QLineEdit::Password);
            EXPECT_GT(repeat->y(), d.dialog->JvEdit4->y());
            EXPECT_EQ(next, repeat);
            next = next->nextInFocusChain();
        }
        EXPECT_EQ(next, d.dialog->Button1);
        for (int i = 0; i < d.modes.size(); ++i) {
            auto* radio = d.dialog->findChild<QRadioButton*>(QStringLiteral("RadioButton%1").arg(i + 1));
            ASSERT_NE(radio, nullptr);
            EXPECT_EQ(radio->text(), d.modes[i]);
            EXPECT_EQ(radio->isChecked(), i == 0);
            next = next->nextInFocusChain();
            EXPECT_EQ(next, radio);
        }
        d.dialog->hide();
    }
}

TEST_F(QuickDialogs, EnterInThePasswordBoxActsAsTheButton)
{
    writeFile(path("a.txt"), "abcdefgh12345");
    open(form3, {path("a.txt")});
    form3->JvEdit4->setText(kKeyText);
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(form3->JvEdit4, &enter);
    EXPECT_EQ(decryptedContent(path("a.txt.ciphered"), kKey), "abcdefgh12345");
    EXPECT_FALSE(form3->isVisible());
    EXPECT_TRUE(shown().isEmpty());
}

// The quick encryption dialog shows the password's strength too, and asks about a weak one before
// its destroying mode begins (No by default: the dialog stays, and nothing is encrypted).
TEST_F(QuickDialogs, AWeakPasswordIsToldBeforeTheSourceGoes)
{
    writeFile(path("note.txt"), "a note long enough to be hidden well");
    ui::TForm3& dialog = open(form3, {path("note.txt")});
    auto* line = dialog.findChild<QLabel*>("Strength1Line");
    ASSERT_NE(line, nullptr);
    EXPECT_FALSE(press(dialog, QStringLiteral("qwerty"), 2));
    EXPECT_EQ(line->text(), QStringLiteral("Слабый пароль: подбирается меньше чем за секунду."));
    EXPECT_EQ(shown(), QStringList{"question, No by default: Пароль слабый: такой пароль подбирается меньше чем за "
                                   "секунду. Всё равно зашифровать и удалить исходный файл?"});
    EXPECT_TRUE(exists(path("note.txt")));
    EXPECT_FALSE(exists(path("note.txt.ciphered")));
    EXPECT_TRUE(dialog.isVisible());
    messages.answers = {true, true};
    EXPECT_TRUE(press(dialog, QStringLiteral("qwerty"), 2));
    EXPECT_FALSE(exists(path("note.txt")));
    EXPECT_TRUE(exists(path("note.txt.ciphered")));
}

// Every decryption is judged before it takes a place: a plain file that differs from it is replaced,
// or kept beside it, only as the user says (beside by default); one that holds the decryption already
// stays as it is; a random-looking decryption (a wrong password, or an empty one, which copies the
// encrypted bytes) replaces nothing unless the user says so, No being the default.
TEST_F(QuickDialogs, DecryptionModes)
{
    using ui::ExistingFileAnswer;
    using ui::ExistingFileChoice;
    const std::string content = "report content, more than one block";
    const std::string older = "an older plain file, edited since";
    struct Case {
        const char* name;
        int mode;
        QString password;
        std::string plainBefore; // what the plain name holds before
        QList<bool> answers;
        QList<ExistingFileAnswer> choices;
        bool rightContent; // the plain name holds the decryption afterwards
        bool besideCopy; // "My Docs report (2).doc" holds it
        bool encryptedStays;
        QStringList boxes; // %1 the plain file, %2 the encrypted one, %3 the copy beside
    };
    const QString empty;
    const QString differs = QStringLiteral("choice: Файл \"%1\" уже есть и отличается от расшифровки файла \"%2\".");
    const QString randomKept =
        QStringLiteral("question, No by default: Файл \"%1\" оставлен как был. Расшифровка файла "
                       "\"%2\" похожа на случайные байты: вероятно, пароль неверен. Всё равно "
                       "заменить?");
    const QString randomWritten = QStringLiteral("information: Файл расшифрован. Расшифровка похожа на случайные "
                                                 "байты: вероятно, пароль неверен.");
    const QString noPassword = QStringLiteral("information: Не указан пароль");
    const QString besideText =
        QStringLiteral("information: Файл расшифрован в \"%3\": файл с прежним именем отличается от расшифровки.");
    const QString destroyRandom = QStringLiteral(
        "question, No by default: Расшифровка файла \"%2\" похожа на случайные байты: вероятно, пароль неверен. "
        "Зашифрованный файл не удалён. Чтобы сохранить оба файла, выберите «Только расшифровать файл». Всё равно "
        "удалить зашифрованный файл?");
    const ExistingFileAnswer replace{ExistingFileChoice::Replace, false};
    const ExistingFileAnswer skip{ExistingFileChoice::Skip, false};
    // clang-format off
    const Case cases[] = {
        {"nothing there",          2, kKeyText, {},      {},     {},        true,  false, true,  {}},
        {"the same there",         2, kKeyText, content, {},     {},        true,  false, true,  {}},
        {"differs, replaced",      2, kKeyText, older,   {},     {replace}, true,  false, true,  {differs}},
        {"differs, beside",        2, kKeyText, older,   {},     {},        false, true,  true,  {differs, besideText}},
        {"differs, skipped",       2, kKeyText, older,   {},     {skip},    false, false, true,  {differs}},
        {"wrong, kept",            2, "x",      older,   {},     {},        false, false, true,  {randomKept}},
        {"wrong, replaced",        2, "x",      older,   {true}, {},        false, false, true,  {randomKept, randomWritten}},
        {"wrong, nothing there",   2, "x",      {},      {},     {},        false, false, true,  {randomWritten}},
        {"empty, kept",            2, empty,    older,   {},     {},        false, false, true,  {noPassword, randomKept}},
        {"destroy, nothing there", 3, kKeyText, {},      {},     {},        true,  false, false, {}},
        {"destroy, the same there",3, kKeyText, content, {},     {},        true,  false, false, {}},
        {"destroy, differs",       3, kKeyText, older,   {},     {replace}, true,  false, false, {differs}},
        {"destroy, differs, kept", 3, kKeyText, older,   {},     {skip},    false, false, true,  {differs}},
        {"destroy, beside",        3, kKeyText, older,   {},     {},        false, true,  false, {differs}},
        {"destroy, wrong",         3, "x",      {},      {},     {},        false, false, true,  {destroyRandom}},
    };
    // clang-format on
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string encrypted = encryptedFile("My Docs report.doc.ciphered", content, kKey);
        const std::string plainPath = path("My Docs report.doc");
        const std::string besidePath = path("My Docs report (2).doc");
        fs::remove(plainPath);
        fs::remove(besidePath);
        if (!c.plainBefore.empty()) {
            writeFile(plainPath, c.plainBefore);
        }
        messages.answers = c.answers;
        messages.choices = c.choices;

        // A path with blanks arrives split into several parameters.
        ui::TForm2& dialog = open(form2, {path("My"), "Docs", "report.doc.ciphered"});
        EXPECT_EQ(ui::DecryptPath, encrypted);
        press(dialog, c.password, c.mode);

        const std::string plain = exists(plainPath) ? readFile(plainPath) : std::string();
        EXPECT_EQ(plain == content, c.rightContent);
        if (!c.rightContent && !c.plainBefore.empty() && c.answers.isEmpty()) {
            EXPECT_EQ(plain, c.plainBefore);
        }
        EXPECT_EQ(exists(besidePath) && readFile(besidePath) == content, c.besideCopy);
        EXPECT_EQ(exists(encrypted), c.encryptedStays);
        QStringList boxes;
        for (const QString& box : c.boxes) {
            boxes << QString(box)
                         .replace(QStringLiteral("%1"), QString::fromStdString(plainPath))
                         .replace(QStringLiteral("%2"), QString::fromStdString(encrypted))
                         .replace(QStringLiteral("%3"), QString::fromStdString(besidePath));
        }
        EXPECT_EQ(shown(), boxes);
        form2 = std::make_unique<ui::TForm2>();
        ui::Form2 = form2.get();
    }
}

// The third mode destroys the only encrypted copy only after a decryption that looks right: a wrong
// password's random bytes never take the plain file's place, the encrypted file stays, the user is
// told why, and the dialog stays open for another try. So does an empty password, whose copy of the
// encrypted bytes looks as random.
TEST_F(QuickDialogs, DecryptAndDestroyKeepsTheEncryptedFileOfAWrongPassword)
{
    const std::string content = "report content, more than one block, and some more text to judge";
    const std::string encrypted = encryptedFile("report.doc.ciphered", content, kKey);
    const std::string encryptedBytes = readFile(encrypted);
    writeFile(path("report.doc"), "an older plain file");
    const QString refusal = QStringLiteral("question, No by default: Расшифровка файла \"")
                            + QString::fromStdString(encrypted)
                            + QStringLiteral("\" похожа на случайные байты: вероятно, пароль неверен. Зашифрованный "
                                             "файл не удалён. Чтобы сохранить оба файла, выберите «Только расшифровать "
                                             "файл». Всё равно удалить зашифрованный файл?");
    ui::TForm2& dialog = open(form2, {encrypted});
    for (const QString& password : {QStringLiteral("ключи"), QString()}) {
        SCOPED_TRACE(password.toStdString());
        EXPECT_FALSE(press(dialog, password, 3));
        const QStringList expected = password.isEmpty()
                                         ? QStringList{QStringLiteral("information: Не указан пароль"), refusal}
                                         : QStringList{refusal};
        EXPECT_EQ(shown(), expected);
        EXPECT_EQ(readFile(encrypted), encryptedBytes);
        EXPECT_EQ(readFile(path("report.doc")), "an older plain file");
        EXPECT_TRUE(dialog.isVisible());
    }
    // The right password: the older plain file differs, and is replaced as the user says.
    messages.choices = {{ui::ExistingFileChoice::Replace, false}};
    EXPECT_TRUE(press(dialog, kKeyText, 3));
    EXPECT_EQ(readFile(path("report.doc")), content);
    EXPECT_FALSE(exists(encrypted));
}

// A note of one or two blocks is too short to tell a wrong password's bytes from it: the third mode
// destroys its encrypted copy only when the user says so, No being the default. The first mode opens
// nothing that looks like a wrong password's work unless the user says so, and stays for another try.
TEST_F(QuickDialogs, DoubtfulDecryptionsWaitForTheUsersWord)
{
    const std::string note = encryptedFile("note.txt.ciphered", "PIN 4711, door", kKey);
    const QString tooShort = "question, No by default: Файл \"" + QString::fromStdString(note)
                             + "\" слишком короткий, чтобы по расшифровке судить, верен ли пароль. Зашифрованный файл "
                               "не удалён. Чтобы сохранить оба файла, выберите «Только расшифровать файл». Всё равно "
                               "удалить зашифрованный файл?";
    ui::TForm2& dialog = open(form2, {note});
    EXPECT_FALSE(press(dialog, kKeyText, 3));
    EXPECT_EQ(shown(), QStringList{tooShort});
    EXPECT_TRUE(exists(note));
    EXPECT_FALSE(exists(path("note.txt")));
    messages.answers = {true};
    EXPECT_TRUE(press(dialog, kKeyText, 3));
    EXPECT_EQ(shown(), QStringList{tooShort});
    EXPECT_EQ(readFile(path("note.txt")), "PIN 4711, door");
    EXPECT_FALSE(exists(note));

    const std::string content = "my notes, long enough to be told from a wrong password's random bytes\n";
    const std::string encrypted = encryptedFile("notes.vtest.ciphered", content, kKey);
    const std::string encryptedBytes = readFile(encrypted);
    form2 = std::make_unique<ui::TForm2>();
    ui::Form2 = form2.get();
    ui::TForm2& first = open(form2, {encrypted});
    EXPECT_FALSE(press(first, QStringLiteral("ключи"), 1));
    EXPECT_EQ(shown(),
              QStringList{"question, No by default: Расшифровка файла \"" + QString::fromStdString(encrypted)
                          + "\" похожа на случайные байты: вероятно, пароль неверен. Файл не открыт. Всё равно "
                            "открыть?"});
    EXPECT_TRUE(first.isVisible());
    EXPECT_TRUE(first.JvEdit4->text().isEmpty());
    EXPECT_EQ(readFile(encrypted), encryptedBytes);
    EXPECT_FALSE(exists(path("notes.vtest")));
}

// The associated program edits the decrypted file; the edit comes back encrypted, and the plain file
// is destroyed, once the user's work with the file is over. A program the user worked in for longer
// than the quick-return limit leaves nothing to ask; one that returned at once (an instance already
// running took the file), or that still has the file open, leads to a question first, and the user's
// answer comes once the work is done: the late save is in the encrypted file.
TEST_F(QuickDialogs, DecryptRunAndEncryptAgain)
{
    const auto limit = std::exchange(files::QuickReturnLimit, std::chrono::milliseconds(1000));
    struct Case {
        const char* name;
        QStringList boxes; // with %1 for the plain file's path
        QList<bool> answers;
        bool userCloses; // the user closes the file in the other program before answering the question
    };
    const QString waitText =
        QStringLiteral("information: Расшифрованный файл \"%1\" открыт для работы. Когда закончите, "
                       "сохраните изменения, закройте файл и нажмите OK: он будет снова "
                       "зашифрован, а расшифрованная копия уничтожена.");
    const QString openText = QStringLiteral("question: Файл \"%1\" всё ещё открыт в другой программе, и уничтожить его "
                                            "нельзя. Закройте его там и нажмите «Да». «Нет» — зашифровать файл как "
                                            "есть и оставить расшифрованную копию на диске.");
    const QString keptText =
        QStringLiteral("information: Файл зашифрован снова. Расшифрованный файл остался на диске: %1");
    const Case cases[] = {
        {"slow.vtest", {}, {}, false},
        {"late.vtest", {waitText}, {}, false},
        {"open.vtest", {waitText, openText}, {true}, true},
        {"open, kept.vtest", {waitText, openText, keptText}, {false}, false},
        {"quick.vtest", {waitText}, {}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string encrypted = encryptedFile(std::string(c.name) + ".ciphered", "my notes\n", kKey);
        const std::string plain = path(c.name);
        const std::string edited = std::string("my notes\n") + test::kHandlerLine;
        // The user answers once the program has saved: the file then holds the edit.
        messages.onBox = [&] {
            const bool closes = c.userCloses && messages.shown.back().startsWith(QStringLiteral("question"));
            for (int i = 0;
                 i < 200
                 && (!exists(plain) || readFile(plain) != edited || (closes && platform::IsFileOpenElsewhere(plain)));
                 ++i) {
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            }
        };
        messages.answers = c.answers;
        EXPECT_TRUE(press(open(form2, {encrypted}), kKeyText, 1));
        messages.onBox = nullptr;
        QStringList expected;
        for (const QString& box : c.boxes) {
            expected << box.arg(QString::fromStdString(plain));
        }
        EXPECT_EQ(shown(), expected);
        EXPECT_EQ(decryptedContent(encrypted, kKey), edited);
        EXPECT_EQ(exists(plain), !c.boxes.empty() && c.boxes.back() == keptText);
        EXPECT_FALSE(form2->isVisible());
        form2 = std::make_unique<ui::TForm2>();
        ui::Form2 = form2.get();
    }
    files::QuickReturnLimit = limit;
}

// A plain file beside the encrypted one (a copy the user kept) is never replaced: the first mode
// decrypts to a free name that keeps the extension, and destroys only that.
TEST_F(QuickDialogs, DecryptRunAndEncryptAgainKeepsAFileOfThePlainName)
{
    const auto limit = std::exchange(files::QuickReturnLimit, std::chrono::milliseconds(1000));
    const std::string encrypted = encryptedFile("slow.vtest.ciphered", "secret\n", kKey);
    writeFile(path("slow.vtest"), "kept by the user");
    writeFile(path("slow (2).vtest"), "kept as well");
    EXPECT_TRUE(press(open(form2, {encrypted}), kKeyText, 1));
    EXPECT_EQ(shown(), QStringList{});
    EXPECT_EQ(readFile(path("slow.vtest")), "kept by the user");
    EXPECT_EQ(readFile(path("slow (2).vtest")), "kept as well");
    EXPECT_FALSE(exists(path("slow (3).vtest")));
    EXPECT_EQ(decryptedContent(encrypted, kKey), std::string("secret\n") + test::kHandlerLine);
    files::QuickReturnLimit = limit;
}

// No program is associated with the plain file's type: the user is told, then it is encrypted again
// and the plain file destroyed.
TEST_F(QuickDialogs, DecryptRunAndEncryptAgainWithoutAnAssociatedProgram)
{
    const std::string encrypted = encryptedFile("a.ciphered.ciphered", "twice named", kKey);
    const std::string before = readFile(encrypted);
    ui::TForm2& dialog = open(form2, {encrypted});
    EXPECT_TRUE(press(dialog, kKeyText, 1));
    EXPECT_EQ(shown(), QStringList{"information: Нет программы, связанной с файлами этого типа: \""
                                   + QString::fromStdString(path("a")) + "\""});
    // The plain name loses both extensions; the new encryption goes to a.ciphered.
    EXPECT_FALSE(exists(path("a")));
    EXPECT_EQ(decryptedContent(path("a.ciphered"), kKey), "twice named");
    EXPECT_EQ(readFile(encrypted), before);
}

// Each dialog that destroys a file ends with a box of its own that tells where the overwrite may not
// have reached; nothing is added for a file overwritten in place.
TEST_F(QuickDialogs, DestructionTellsWhereAnOverwriteMayNotReach)
{
    files::TestWipeReach() = platform::WipeReach::Flash;
    const QString flash = "information: " + QString::fromStdString(files::WipeReachText(platform::WipeReach::Flash, 1));

    writeFile(path("report.doc"), "report, the plain text, long enough to tell a wrong password's bytes from");
    messages.answers = {true};
    EXPECT_TRUE(press(open(form3, {path("report.doc")}), kKeyText, 2));
    EXPECT_EQ(shown(), (QStringList{"question: Шифрование закончено. Удалить исходный файл?", flash}));
    EXPECT_FALSE(exists(path("report.doc")));

    EXPECT_TRUE(press(open(form2, {path("report.doc.ciphered")}), kKeyText, 3));
    EXPECT_EQ(shown(), QStringList{flash});
    EXPECT_FALSE(exists(path("report.doc.ciphered")));

    // The first mode, without a program for the type: decrypted, encrypted again, plain copy wiped.
    encryptedFile("notes.ciphered", "notes", kKey);
    form2 = std::make_unique<ui::TForm2>();
    ui::Form2 = form2.get();
    EXPECT_TRUE(press(open(form2, {path("notes.ciphered")}), kKeyText, 1));
    EXPECT_EQ(shown(), (QStringList{"information: Нет программы, связанной с файлами этого типа: \""
                                        + QString::fromStdString(path("notes")) + "\"",
                                    flash}));
    EXPECT_FALSE(exists(path("notes")));
}

TEST_F(QuickDialogs, OpenErrorsKeepTheDialogOpen)
{
    fs::create_directories(dir.path() / "folder");
    struct Case {
        bool decryption;
        std::string path;
        QString box;
    };
    const QString noSuchFile = QString::fromStdString(test::systemErrorText(ENOENT));
    const Case cases[] = {
        {true, path("missing.ciphered"),
         "error: Cannot open file \"" + QString::fromStdString(path("missing.ciphered")) + "\". " + noSuchFile + "."},
        // A folder is worked on as a folder batch, which an empty one stops at once.
        {false, path("folder"),
         "error: В каталоге \"" + QString::fromStdString(path("folder")) + "\" нет файлов для обработки."},
        {false, path("missing.txt"),
         "error: Cannot open file \"" + QString::fromStdString(path("missing.txt")) + "\". " + noSuchFile + "."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        ui::QuickDialog& dialog = c.decryption ? static_cast<ui::QuickDialog&>(open(form2, {c.path}))
                                               : static_cast<ui::QuickDialog&>(open(form3, {c.path}));
        EXPECT_FALSE(press(dialog, kKeyText, 2));
        EXPECT_TRUE(dialog.isVisible());
        EXPECT_EQ(shown(), QStringList{c.box});
        EXPECT_FALSE(exists(c.path + ".ciphered"));
        dialog.hide();
    }
    EXPECT_EQ(fs::directory_iterator(dir.path() / "folder"), fs::directory_iterator());
}

TEST_F(QuickDialogs, EncryptionModes)
{
    struct Case {
        int mode;
        bool answer;
        bool sourceStays;
        QStringList boxes;
    };
    const QString question = QStringLiteral("question: Шифрование закончено. Удалить исходный файл?");
    const Case cases[] = {{1, true, true, {}}, {2, true, false, {question}}, {2, false, true, {question}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.mode) + (c.answer ? " yes" : " no"));
        writeFile(path("report.doc"), "report, the plain text");
        writeFile(path("report.doc.ciphered"), "an older copy is replaced");
        messages.answers = {c.answer};
        EXPECT_TRUE(press(open(form3, {path("report.doc")}), kKeyText, c.mode));
        EXPECT_EQ(decryptedContent(path("report.doc.ciphered"), kKey), "report, the plain text");
        EXPECT_EQ(exists(path("report.doc")), c.sourceStays);
        EXPECT_EQ(shown(), c.boxes);
        form3 = std::make_unique<ui::TForm3>();
        ui::Form3 = form3.get();
    }

    writeFile(path("empty.bin"), "");
    EXPECT_TRUE(press(open(form3, {path("empty.bin")}), kKeyText, 1));
    EXPECT_EQ(fs::file_size(path("empty.bin.ciphered")), 0u);
}

// A file of 1 to 7 bytes, which the format writes unchanged, is never called encrypted, in either mode:
// its copy is written, a box says it can be read and how to hide it, and its source is not offered for
// destruction. In a folder, only the other sources are.
TEST_F(QuickDialogs, AFileTheFormatLeavesReadableIsNotCalledEncrypted)
{
    struct Case {
        int mode;
        QString kept;
    };
    const Case cases[] = {{1, QString()}, {2, QStringLiteral(", поэтому исходный файл не удалён")}};
    const std::string pin = path("pin");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        writeFile(pin, "1234\n");
        messages.answers = {true};
        form3 = std::make_unique<ui::TForm3>();
        ui::Form3 = form3.get();
        EXPECT_TRUE(press(open(form3, {pin}), kKeyText, c.mode));
        const QString file = QString::fromStdString(pin);
        EXPECT_EQ(shown(), QStringList{"information: Файл \"" + file + "\" короче 8 байт и записан в \"" + file
                                       + ".ciphered\" без шифрования: его содержимое можно прочитать без пароля"
                                       + c.kept + ". Чтобы скрыть такой файл, дополните его до 8 байт или больше."});
        EXPECT_EQ(readFile(pin), "1234\n");
        EXPECT_EQ(readFile(pin + ".ciphered"), "1234\n");
    }

    const std::string folder = path("folder");
    writeFile(folder + "/pin", "4321");
    writeFile(folder + "/report.txt", "a report long enough to be hidden");
    messages.answers = {true};
    form3 = std::make_unique<ui::TForm3>();
    ui::Form3 = form3.get();
    EXPECT_TRUE(press(open(form3, {folder}), kKeyText, 2));
    const QString counted = QStringLiteral("Не защищены файлы короче 8 байт: 1. Формат оставляет их открытыми, и их "
                                           "копии можно прочитать без пароля");
    EXPECT_EQ(shown(), (QStringList{QStringLiteral("question: Шифрование закончено. ") + counted
                                        + QStringLiteral(", поэтому их исходные файлы останутся на месте. Удалить "
                                                         "остальные исходные файлы?"),
                                    QStringLiteral("information: ") + counted
                                        + QStringLiteral(". Их исходные файлы не удалены. Чтобы скрыть такой файл, "
                                                         "дополните его до 8 байт или больше.")}));
    EXPECT_EQ(readFile(folder + "/pin"), "4321");
    EXPECT_FALSE(exists(folder + "/report.txt"));
    EXPECT_EQ(decryptedContent(folder + "/report.txt.ciphered", kKey), "a report long enough to be hidden");
}

// The source is destroyed only after the password was typed twice alike: in the second mode the repeat
// must be filled, and in either mode it must agree where it is filled. Otherwise nothing is written,
// the box says why, the focus is on the repeat and the dialog stays open for another try.
TEST_F(QuickDialogs, TheSourceIsDestroyedOnlyAfterThePasswordTypedTwiceAlike)
{
    struct Case {
        const char* name;
        int mode;
        const char* repeat;
        const char* refusal; // empty: the work is done
    };
    // clang-format off
    const Case cases[] = {
        {"to destroy, no repeat",   2, "",           "information: Повторите пароль."},
        {"to destroy, a typo",      2, "Сова-Жё7!Щм9ы%Rq",  "information: Пароли не совпадают."},
        {"to keep, a typo",         1, "Сова-Жё7!Щм9ы%Rq",  "information: Пароли не совпадают."},
        {"to keep, no repeat",      1, "",           ""},
        {"to destroy, typed alike", 2, "Сова-Жё7!Щм9ы%Rq2", ""},
    };
    // clang-format on
    const std::string password = "\xD1\xEE\xE2\xE0-\xC6\xB8"
                                 "7!\xD9\xEC"
                                 "9\xFB%Rq2"; // in code page 1251
    for (const bool folder : {false, true}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (folder ? ", folder" : ", file"));
            fs::remove_all(dir.path() / "work");
            const std::string file = path("work/report.txt");
            writeFile(file, "a report of some length");
            form3 = std::make_unique<ui::TForm3>();
            ui::Form3 = form3.get();
            ui::TForm3& dialog = open(form3, {folder ? path("work") : file});
            test::MakeActive(&dialog);
            auto* repeat = dialog.findChild<QLineEdit*>(QStringLiteral("JvEdit5"));
            ASSERT_NE(repeat, nullptr);
            dialog.findChild<QRadioButton*>(QStringLiteral("RadioButton%1").arg(c.mode))->setChecked(true);
            dialog.JvEdit4->setText(QStringLiteral("Сова-Жё7!Щм9ы%Rq2"));
            repeat->setText(QString::fromUtf8(c.repeat));
            messages.answers = {true};
            QTest::keyClick(dialog.JvEdit4, Qt::Key_Return);

            const QStringList boxes = shown();
            if (*c.refusal != '\0') {
                EXPECT_EQ(boxes, QStringList{QString::fromUtf8(c.refusal)});
                EXPECT_TRUE(dialog.isVisible());
                EXPECT_EQ(QApplication::focusWidget(), repeat);
                EXPECT_FALSE(exists(file + ".ciphered"));
                EXPECT_TRUE(exists(file));
                dialog.hide();
                continue;
            }
            EXPECT_FALSE(dialog.isVisible());
            EXPECT_EQ(boxes.isEmpty(), c.mode == 1) << boxes.join(u'\n').toStdString();
            EXPECT_EQ(decryptedContent(file + ".ciphered", password), "a report of some length");
            EXPECT_EQ(exists(file), c.mode == 1);
        }
    }
}

TEST_F(QuickDialogs, EncryptionRefusesPasswordsItCannotUse)
{
    writeFile(path("a.txt"), "plain");
    const QString cases[][2] = {
        {QString(), QStringLiteral("information: Не указан пароль шифрования!")},
        {QStringLiteral("ключ€ü"),
         QStringLiteral("error: Пароль содержит символ «ü», которого нет в кодировке Windows-1251. "
                        "Используйте русские и латинские буквы, цифры и знаки препинания.")},
    };
    ui::TForm3& dialog = open(form3, {path("a.txt")});
    for (const auto& [password, box] : cases) {
        EXPECT_FALSE(press(dialog, password, 2));
        EXPECT_TRUE(dialog.isVisible());
        EXPECT_EQ(shown(), QStringList{box});
        EXPECT_FALSE(exists(path("a.txt.ciphered")));
    }
}

// A path with "~" in it is used in its absolute, restored form.
TEST_F(QuickDialogs, PathsWithATildeAreRestored)
{
    writeFile(path("~backup/notes.txt"), "notes");
    const auto saved = fs::current_path();
    fs::current_path(dir.path());
    ui::TForm3& dialog = open(form3, {"~backup/../~backup/notes.txt"});
    fs::current_path(saved);
    EXPECT_EQ(startup::CommandLinePath, path("~backup/notes.txt"));
    // The label breaks a long path into lines; its tooltip holds it whole.
    EXPECT_EQ(dialog.JvLabel3->toolTip(), QString::fromStdString(path("~backup/notes.txt")));
    EXPECT_TRUE(press(dialog, kKeyText, 1));
    EXPECT_TRUE(exists(path("~backup/notes.txt.ciphered")));
}

// A copy that could not be written completely never leads to destruction.
TEST_F(QuickDialogs, IncompleteWritesDestroyNothing)
{
    const std::string big(40000, 'z');
    writeFile(path("big.txt"), big);
    const std::string encrypted = encryptedFile("big.bin.ciphered", big, kKey);

    withFileSizeLimit(10000, [&] {
        messages.answers = {true};
        EXPECT_FALSE(press(open(form3, {path("big.txt")}), kKeyText, 2));
        form3->hide();
        EXPECT_FALSE(press(open(form2, {encrypted}), kKeyText, 3));
        form2->hide();
    });
    const QStringList boxes = shown();
    ASSERT_EQ(boxes.size(), 2);
    EXPECT_TRUE(boxes[0].startsWith(QStringLiteral("error: Файл \"") + QString::fromStdString(path("big.txt"))
                                    + QStringLiteral("\" не зашифрован")));
    EXPECT_TRUE(boxes[1].startsWith(QStringLiteral("error: Файл \"") + QString::fromStdString(encrypted)
                                    + QStringLiteral("\" не расшифрован")));
    EXPECT_EQ(readFile(path("big.txt")), big);
    EXPECT_EQ(decryptedContent(encrypted, kKey), big);
}

// An error after the dialog has hidden itself is shown, and the program ends: no invisible process
// stays behind, and the plain file is left where it is.
TEST_F(QuickDialogs, AnErrorInTheHiddenPhaseEndsTheProgram)
{
    const std::string encrypted = encryptedFile("a.ciphered", "plain text", kKey);
    // The encrypted file can be read but not replaced by its new encryption.
    if (!test::makeReadOnly(encrypted)) {
        GTEST_SKIP() << "this file system keeps no file from root";
    }
    EXPECT_TRUE(press(open(form2, {encrypted}), kKeyText, 1));
    test::undoReadOnly(encrypted);
    const QStringList boxes = shown();
    ASSERT_EQ(boxes.size(), 2);
    EXPECT_TRUE(boxes[0].startsWith("information: Нет программы, связанной с файлами этого типа"))
        << boxes[0].toStdString();
    EXPECT_EQ(boxes[1], "error: Cannot create file \"" + QString::fromStdString(encrypted) + "\". "
                            + QString::fromStdString(test::systemErrorText(::geteuid() == 0 ? EPERM : EACCES))
                            + ". Расшифрованный файл остался на диске: " + QString::fromStdString(path("a")) + ".");
    EXPECT_EQ(readFile(path("a")), "plain text");
}

// The first mode encrypts "x.ciphered.ciphered" again into "x.ciphered", its plain name's encrypted
// one, unless another file has that name: that one is never replaced, and the opened file takes the new
// encryption instead.
TEST_F(QuickDialogs, EncryptionAgainNeverReplacesAnotherFile)
{
    struct Case {
        const char* name;
        std::function<void(const std::string&)> make; // what has the name "a.ciphered" beforehand
        bool intoTheOpenedFile;
    };
    const Case cases[] = {
        {"nothing", [](const std::string&) {}, false},
        {"an unrelated file", [](const std::string& at) { writeFile(at, "unrelated, kept"); }, true},
        {"a folder", [](const std::string& at) { fs::create_directories(at); }, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(dir.path() / "a.ciphered");
        const std::string encrypted = encryptedFile("a.ciphered.ciphered", "plain text, twice the extension", kKey);
        const std::string other = path("a.ciphered");
        c.make(other);
        const auto before = fs::is_regular_file(other) ? readFile(other) : std::string();
        EXPECT_TRUE(press(open(form2, {encrypted}), kKeyText, 1));
        EXPECT_EQ(decryptedContent(c.intoTheOpenedFile ? encrypted : other, kKey), "plain text, twice the extension");
        if (c.intoTheOpenedFile && !before.empty()) {
            EXPECT_EQ(readFile(other), before);
        }
        EXPECT_FALSE(exists(path("a")));
        form2 = std::make_unique<ui::TForm2>();
        ui::Form2 = form2.get();
    }
}

// A long path keeps its file name in view: at most the label's lines, none wider than the label,
// the middle given up for "…", and the whole path in the tooltip.
TEST_F(QuickDialogs, LongPathsKeepTheFileNameInView)
{
    const QString longFolders = QStringLiteral("/home/user/Очень длинная папка с документами/проекты 2026/"
                                               "квартальные отчёты/бухгалтерия и налоги/архив/");
    // clang-format off
    const struct { QString path; QString visibleEnd; bool elided; } cases[] = {
        {QStringLiteral("/docs/report.doc"),                          QStringLiteral("/docs/report.doc"),          false},
        {longFolders + QStringLiteral("Годовой отчёт за 2025.docx"),  QStringLiteral("Годовой отчёт за 2025.docx"),  true},
        {QStringLiteral("/a/") + QString(30, u'x') + u'/' + QString(30, u'y') + QStringLiteral("/итог.txt"),
                                                                       QStringLiteral("/итог.txt"),                 false},
        {longFolders + QString(200, u'n') + QStringLiteral(".txt"),   QString(20, u'n') + QStringLiteral(".txt"),  true},
        {QString(300, u'z') + QStringLiteral("end"),                  QStringLiteral("zzzend"),                    true},
        {longFolders + QStringLiteral("\U0001F510 ключи.txt"),        QStringLiteral("\U0001F510 ключи.txt"),      true},
    };
    // clang-format on
    for (ui::QuickDialog* dialog :
         {static_cast<ui::QuickDialog*>(form2.get()), static_cast<ui::QuickDialog*>(form3.get())}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(dialog->objectName().toStdString() + " " + c.path.toStdString());
            startup::CommandLinePath = c.path.toStdString() + " ";
            dialog->show();
            QLabel* label = dialog->JvLabel3;
            const QStringList lines = label->text().split(u'\n');
            const QFontMetrics metrics = label->fontMetrics();
            EXPECT_LE(lines.size() * metrics.lineSpacing(), label->contentsRect().height());
            for (const QString& line : lines) {
                EXPECT_LE(metrics.horizontalAdvance(line), label->contentsRect().width()) << line.toStdString();
            }
            const QString shown = lines.join(QString());
            EXPECT_TRUE(shown.endsWith(c.visibleEnd)) << shown.toStdString();
            EXPECT_EQ(shown.contains(QStringLiteral("…")), c.elided) << shown.toStdString();
            EXPECT_EQ(shown.size() < c.path.size(), c.elided);
            EXPECT_EQ(label->toolTip(), c.path);
            dialog->hide();
        }
    }
}

// A line ends after a separator or a blank where it has one, never inside a word.
TEST(PathLines, BreakAfterASeparatorOrABlank)
{
    const QString path = QStringLiteral("/home/user/Документы/Протоколы совета директоров/Протокол заседания.odt");
    const QFontMetrics metrics(QApplication::font());
    for (int width = metrics.horizontalAdvance(QStringLiteral("/Документы/")); width < metrics.horizontalAdvance(path);
         width += 7) {
        SCOPED_TRACE(std::to_string(width) + " px");
        const QStringList lines = ui::PathLines(path, metrics, width, 8);
        for (qsizetype i = 0; i + 1 < lines.size(); ++i) {
            const QString& line = lines[i];
            const bool hasBreak = line.contains(u'/') || line.contains(u' ');
            EXPECT_TRUE(!hasBreak || line.endsWith(u'/') || line.endsWith(u' ')) << line.toStdString();
        }
        EXPECT_EQ(lines.join(QString()), path);
    }
}

// The progress window's line keeps the operation's word and the file's name, eliding the folders.
TEST(PathLines, TheProgressLineKeepsTheWordAndTheName)
{
    const QString word = QStringLiteral("Шифрование ");
    const QString path = QStringLiteral("/home/user/Документы/Протоколы совета директоров/2026/Протокол заседания.odt");
    const QFontMetrics metrics(QApplication::font());
    for (const int width : {metrics.horizontalAdvance(word + path) + 1, 400, 300}) {
        SCOPED_TRACE(width);
        const QString line = ui::PrefixedPathLine(word, path, metrics, width);
        EXPECT_LE(metrics.horizontalAdvance(line), width);
        EXPECT_TRUE(line.startsWith(word + QStringLiteral("/home"))) << line.toStdString();
        EXPECT_TRUE(line.endsWith(QStringLiteral("/Протокол заседания.odt"))
                    || line.endsWith(QStringLiteral("…Протокол заседания.odt")))
            << line.toStdString();
        EXPECT_EQ(line.contains(QStringLiteral("…")), line != word + path) << line.toStdString();
    }
}

// The lines follow the width they are given; a narrower label still ends with the file name.
TEST(PathLines, FollowTheWidth)
{
    const QString path = QStringLiteral("/home/user/documents/projects/2026/reports/quarterly/summary-final.txt");
    const QFontMetrics metrics(QApplication::font());
    for (const int width : {metrics.horizontalAdvance(path) + 1, 300, 200, 120}) {
        for (const int maxLines : {1, 2, 3}) {
            SCOPED_TRACE(std::to_string(width) + " px, " + std::to_string(maxLines) + " lines");
            const QStringList lines = ui::PathLines(path, metrics, width, maxLines);
            EXPECT_LE(lines.size(), maxLines);
            for (const QString& line : lines) {
                EXPECT_LE(metrics.horizontalAdvance(line), width);
            }
            const QString shown = lines.join(QString());
            EXPECT_TRUE(shown.endsWith(QStringLiteral("summary-final.txt")) || width < 150) << shown.toStdString();
            EXPECT_TRUE(shown == path || shown.contains(QStringLiteral("…"))) << shown.toStdString();
        }
    }
}

// Closing the dialog while a large file is encrypted stops the copy: no encrypted file, no temporary,
// the source kept, the user told, and the dialog closes.
TEST_F(QuickDialogs, ClosingStopsALargeFile)
{
    const std::string big = path("big.bin");
    writeFile(big, std::string(64 << 20, 'b'));
    ui::TForm3& dialog = open(form3, {big});
    QTimer closer;
    closer.setInterval(5);
    QObject::connect(&closer, &QTimer::timeout, [&] { dialog.close(); });
    closer.start();
    EXPECT_FALSE(press(dialog, kKeyText, 2));
    closer.stop();
    EXPECT_EQ(shown(),
              QStringList{"information: Файл \"" + QString::fromStdString(big) + "\" не зашифрован: остановлено"});
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(fs::file_size(big), std::uintmax_t{64} << 20);
    std::size_t entries = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(dir.path())) {
        ++entries;
    }
    EXPECT_EQ(entries, 1u);
}

// A folder chosen through the menu entry is worked on as the main window's folder batches do: every
// file encrypted into a copy of its own (the sources destroyed in the second mode, when the user
// agrees), never a file encrypted a second time without the user's word; a folder of encrypted files
// decrypted, with nothing run and nothing destroyed.
TEST_F(QuickDialogs, AFolderIsWorkedOnAsTheFolderBatchesDo)
{
    struct Case {
        const char* name;
        bool encryptedAlready; // the folder holds an encrypted file besides the plain ones
        int mode;
        QList<bool> answers;
        QStringList boxes;
        bool ended;
        bool copies; // every plain file has its encrypted copy
        bool sourcesKept;
    };
    const QString again = QStringLiteral("question: В каталоге \"%1\" есть уже зашифрованные файлы (.ciphered): 1. Они "
                                         "будут зашифрованы ещё раз. Продолжить?");
    const QString destroy = QStringLiteral("question: Шифрование закончено. Удалить исходные файлы?");
    // clang-format off
    const Case cases[] = {
        {"encrypt only",                 false, 1, {},            {},                true,  true,  true},
        {"encrypt, sources destroyed",   false, 2, {true},        {destroy},         true,  true,  false},
        {"encrypt, sources kept",        false, 2, {false},       {destroy},         true,  true,  true},
        {"encrypted ones again: no",     true,  1, {false},       {again},           false, false, true},
        {"encrypted ones again: yes",    true,  1, {true},        {again},           true,  true,  true},
    };
    // clang-format on
    int run = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string folder = path("folder" + std::to_string(run++));
        writeFile(folder + "/a.txt", "alpha, the first");
        writeFile(folder + "/sub/b.doc", "beta, the second");
        if (c.encryptedAlready) {
            writeFile(folder + "/old.txt.ciphered", "encrypted before");
        }
        messages.answers = c.answers;
        form3 = std::make_unique<ui::TForm3>();
        ui::Form3 = form3.get();
        EXPECT_EQ(press(open(form3, {folder}), kKeyText, c.mode), c.ended);
        QStringList expected = c.boxes;
        for (QString& box : expected) {
            if (box.contains(QLatin1String("%1"))) {
                box = box.arg(QString::fromStdString(folder));
            }
        }
        EXPECT_EQ(shown(), expected);
        for (const char* file : {"/a.txt", "/sub/b.doc"}) {
            EXPECT_EQ(exists(folder + file + ".ciphered"), c.copies) << file;
            if (c.copies) {
                EXPECT_EQ(decryptedContent(folder + file + ".ciphered", kKey),
                          file[1] == 'a' ? "alpha, the first" : "beta, the second");
            }
            EXPECT_EQ(exists(folder + file), c.sourcesKept) << file;
        }
        EXPECT_EQ(exists(folder + "/old.txt.ciphered.ciphered"), c.encryptedAlready && c.copies);
    }

    // A folder of encrypted files: the decryption dialog offers decryption only.
    const std::string folder = path("encrypted");
    writeFile(folder + "/x.txt", "xray");
    writeFile(folder + "/deep/y.txt", "yankee");
    for (const char* file : {"/x.txt", "/deep/y.txt"}) {
        files::EncryptFile(folder + file, folder + file + ".ciphered", kKey);
        fs::remove(folder + file);
    }
    ui::TForm2& dialog = open(form2, {folder});
    EXPECT_FALSE(dialog.RadioButton1->isEnabled());
    EXPECT_FALSE(dialog.RadioButton3->isEnabled());
    EXPECT_TRUE(dialog.RadioButton2->isChecked());
    EXPECT_TRUE(press(dialog, kKeyText, 2));
    EXPECT_EQ(shown(), QStringList());
    EXPECT_EQ(test::readFile(folder + "/x.txt"), "xray");
    EXPECT_EQ(test::readFile(folder + "/deep/y.txt"), "yankee");
    EXPECT_TRUE(exists(folder + "/x.txt.ciphered"));
}

// The program the user works in is given the session's bus as this process was; the address of no bus,
// which the windows set for themselves where the session has none, is not handed on.
TEST(AssociatedProgram, GetsTheSessionBusOfTheSession)
{
    const char* const before = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    const std::optional<std::string> saved = before != nullptr ? std::optional<std::string>(before) : std::nullopt;
    const test::TempDir dir;
    struct Case {
        const char* given;
        const char* seen;
    };
    const Case cases[] = {{shell::kNoSessionBus, "none"}, {"unix:path=/nonexistent/bus", "unix:path=/nonexistent/bus"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.given);
        ::setenv("DBUS_SESSION_BUS_ADDRESS", c.given, 1);
        const std::string file = dir / "bus.vtest";
        writeFile(file, "a file of the type\n"); // an empty one would be of no type
        const platform::ProgramRun run = shell::RunAssociatedProgramAndWait(file);
        EXPECT_TRUE(run.started);
        EXPECT_TRUE(run.waited);
        EXPECT_EQ(readFile(file), std::string(c.seen) + "\n");
    }
    if (saved) {
        ::setenv("DBUS_SESSION_BUS_ADDRESS", saved->c_str(), 1);
    } else {
        ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
    }
}
