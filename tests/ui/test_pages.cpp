/*
 * Drives the main window's encryption, decryption and destruction pages through their own widgets
 * and checks the outcome on disk. Tests mostly take the same path: write scratch files, fill the
 * fields, script the replies in messages.answers or messages.choices, click the page's start
 * button, then compare shown() with the expected boxes. The replies must be set before the click,
 * because the whole batch runs within it. Reading shown() hands over the boxes gathered since the
 * last reading, so each run is compared with its own boxes. Some tests also set process-wide hooks
 * and lists of the file layer, which have to be put back or reset around a run.
 */
#include "MainWindowFixture.h"

#include "support/ActiveWindow.h"
#include "support/ErrorText.h"
#include "support/FileHelpers.h"
#include "support/ScratchMount.h"

#include "files/CipherFile.h"
#include "files/Collection.h"
#include "files/LinkRefusal.h"
#include "files/Wipe.h"
#include "files/WipeReachText.h"
#include "platform/GuardedFolders.h"
#include "platform/linux/Descriptor.h"
#include "ui/Fields.h"
#include "ui/ProgressWindow.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QTest>
#include <QTimer>

#include <chrono>
#include <filesystem>
#include <mutex>
#include <optional>
#include <set>
#include <sys/file.h>
#include <thread>

using namespace veltrim;
using test::decryptedContent;
using test::exists;
using test::readFile;
using test::writeFile;
namespace fs = std::filesystem;

namespace {

using Pages = test::MainWindowTest;

// Gives the literal the type QString, so that pieces can be joined with + and compared with the
// texts from shown(); two bare literals cannot be added.
QString q(const char* text)
{
    return QString::fromUtf8(text);
}

} // namespace

// Runs the encryption page over a folder and over a single file, with the destruction box ticked
// and answered Yes, ticked and answered No, and not ticked. The rows differ in the boxes shown and
// in whether the sources survive; the encrypted copy must open in all of them.
TEST_F(Pages, EncryptionMessagesAndResults)
{
    // One run of the page: what is chosen, how the user replies, and what must follow.
    struct Case {
        bool directory;
        // State of PDJXPCheckBox1, which asks for the sources to be destroyed after encryption.
        bool ticked;
        // Reply to the destruction question. The unticked rows hold true here although no question
        // is expected, so a question asked by mistake would cost the source and fail the run.
        bool answer;
        // Expected boxes in order, each written as its kind, a colon and its text.
        QStringList boxes;
        bool sourcesDestroyed;
    };
    // clang-format off
    const Case cases[] = {
        {true,  true,  true,  {q("question: Шифрование закончено. Удалить исходные файлы?"),
                               q("information: Шифрование закончено. Исходные файлы удалены")}, true},
        {true,  true,  false, {q("question: Шифрование закончено. Удалить исходные файлы?"),
                               q("information: Шифрование закончено.")}, false},
        {true,  false, true,  {q("information: Шифрование закончено.")}, false},
        {false, true,  true,  {q("question: Шифрование закончено. Удалить исходный файл?"),
                               q("information: Шифрование закончено. Исходный файл удален")}, true},
        {false, true,  false, {q("question: Шифрование закончено. Удалить исходный файл?"),
                               q("information: Шифрование закончено.")}, false},
        {false, false, true,  {q("information: Шифрование закончено.")}, false},
    };
    // clang-format on
    int run = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(run);
        // A folder of its own for each run, so that copies or missing sources of one run cannot
        // satisfy or spoil the checks of the next. The number matches the trace above, since run
        // is raised only here.
        const std::string root = path("run" + std::to_string(run++));
        writeFile(root + "/a.txt", "alpha content 123");
        // Already bears the extension, but no b.doc lies beside it, so a folder run treats it as a
        // source like the others and adds a second extension.
        writeFile(root + "/sub/deep/b.doc.ciphered", "already encrypted");
        writeFile(root + "/readme", "no full stop");

        // Only one of the two source fields is filled; the other is empty from the start or was
        // cleared by the run before.
        if (c.directory) {
            form->JvDirectoryEdit1->setText(QString::fromStdString(root));
        } else {
            form->JvFilenameEdit1->setText(QString::fromStdString(root + "/a.txt"));
        }
        typeEncryptionPassword(kStrongPassword);
        form->PDJXPCheckBox1->setChecked(c.ticked);
        messages.answers = {c.answer};
        form->Button10->click();

        EXPECT_EQ(shown(), c.boxes);
        // The password is typed as kStrongPassword, while the file layer opens the copy with
        // kStrongKey.
        const std::string password = kStrongKey;
        EXPECT_EQ(decryptedContent(root + "/a.txt.ciphered", password), "alpha content 123");
        EXPECT_EQ(exists(root + "/a.txt"), !c.sourcesDestroyed);
        // A name without a full stop is encrypted with the rest of a tree.
        EXPECT_EQ(exists(root + "/readme.ciphered"), c.directory);
        // The file goes only when the whole folder was chosen and its sources were destroyed. In a
        // single-file run only a.txt was named, so readme must stay even after a Yes.
        EXPECT_EQ(exists(root + "/readme"), !(c.directory && c.sourcesDestroyed));
        if (c.directory) {
            // Decryption takes off one layer, so the text comes back as it was before this run,
            // not decrypted a second time.
            EXPECT_EQ(decryptedContent(root + "/sub/deep/b.doc.ciphered.ciphered", password), "already encrypted");
            EXPECT_EQ(exists(root + "/sub/deep/b.doc.ciphered"), !c.sourcesDestroyed);
        } else {
            // A single-file run must not reach into the folders beside the chosen file.
            EXPECT_FALSE(exists(root + "/sub/deep/b.doc.ciphered.ciphered"));
        }
        // A finished run leaves the page empty and usable. The casts give the braced list one
        // element type, without which the loop could not deduce it; JvEdit5 is looked up by its
        // object name.
        for (QLineEdit* field : {static_cast<QLineEdit*>(form->JvFilenameEdit1), form->JvEdit1,
                                 static_cast<QLineEdit*>(form->JvDirectoryEdit1),
                                 static_cast<QLineEdit*>(form->JvEdit2), form->findChild<QLineEdit*>("JvEdit5")}) {
            EXPECT_TRUE(field->text().isEmpty() && field->isEnabled()) << field->objectName().toStdString();
        }
        // With its fields emptied the page has nothing to start, so the button is off until they
        // are filled again.
        EXPECT_FALSE(form->Button10->isEnabled());
        EXPECT_FALSE(form->PDJXPCheckBox1->isChecked());
        EXPECT_FALSE(form->JvProgressDialog1->isVisible());
    }
}

// A file of 1 to 7 bytes, which the format writes unchanged, is never called encrypted: its copy is
// written, the box says it can be read and how to hide it, and its source is never offered for
// destruction; a folder's boxes count such files apart and offer only the other sources.
TEST_F(Pages, AFileTheFormatLeavesReadableIsNotCalledEncrypted)
{
    // Each row encrypts either the short file alone or a folder that holds it together with a
    // longer one.
    struct Case {
        const char* name;
        bool directory;
        bool ticked;
        // Left empty in the rows where no question is expected.
        QList<bool> answers;
        QStringList boxes; // "<pin>" stands for the short file
        // Whether report.txt survives. It is the one source a folder run may destroy; a
        // single-file run does not touch it, so it stays there in both such rows.
        bool longSourceStays;
    };
    const QString single = q("information: Файл \"<pin>\" короче 8 байт и записан в \"<pin>.ciphered\" без "
                             "шифрования: его содержимое можно прочитать без пароля");
    // The count is 1 because each folder run holds one file under 8 bytes, the pin, beside the
    // longer report.
    const QString counted = q("Не защищены файлы короче 8 байт: 1. Формат оставляет их открытыми, и их копии можно "
                              "прочитать без пароля.");
    // Begins with a blank because it is appended to a sentence that has already ended in a full
    // stop.
    const QString hint = q(" Чтобы скрыть такой файл, дополните его до 8 байт или больше.");
    // clang-format off
    const Case cases[] = {
        {"file",                     false, false, {},      {single + u'.' + hint}, true},
        {"file, to be destroyed",    false, true,  {true},  {single + q(", поэтому исходный файл не удалён.") + hint}, true},
        {"folder",                   true,  false, {},      {q("information: Шифрование закончено. ") + counted + hint}, true},
        {"folder, destroyed",        true,  true,  {true},
         {q("question: Шифрование закончено. Не защищены файлы короче 8 байт: 1. Формат оставляет их открытыми, и их "
            "копии можно прочитать без пароля, поэтому их исходные файлы останутся на месте. Удалить остальные исходные файлы?"),
          q("information: Шифрование закончено. Исходные файлы удалены, кроме не защищённых. ") + counted + hint}, false},
        {"folder, kept",             true,  true,  {false},
         {q("question: Шифрование закончено. Не защищены файлы короче 8 байт: 1. Формат оставляет их открытыми, и их "
            "копии можно прочитать без пароля, поэтому их исходные файлы останутся на месте. Удалить остальные исходные файлы?"),
          q("information: Шифрование закончено. ") + counted + q(" Их исходные файлы не удалены.") + hint}, true},
    };
    // clang-format on
    int run = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string root = path("short" + std::to_string(run++));
        const std::string pin = root + "/pin", report = root + "/report.txt";
        // Five bytes with the line end, so below the 8 bytes from which the format hides content;
        // the report has 33 bytes and is hidden.
        writeFile(pin, "1234\n");
        writeFile(report, "a report long enough to be hidden");
        if (c.directory) {
            form->JvDirectoryEdit1->setText(QString::fromStdString(root));
        } else {
            form->JvFilenameEdit1->setText(QString::fromStdString(pin));
        }
        typeEncryptionPassword(kStrongPassword);
        form->PDJXPCheckBox1->setChecked(c.ticked);
        messages.answers = c.answers;
        form->Button10->click();

        QStringList expected;
        for (const QString& box : c.boxes) {
            // The path is known only once the run has its folder, so the placeholder is filled in
            // here. replace() changes the string it is called on, hence the copy of the constant
            // row.
            expected << QString(box).replace("<pin>", QString::fromStdString(pin));
        }
        EXPECT_EQ(shown(), expected);
        EXPECT_EQ(readFile(pin), "1234\n");
        // Byte for byte the same as the source, which is why the copy can be read without a
        // password.
        EXPECT_EQ(readFile(pin + ".ciphered"), "1234\n");
        // Gone only in the folder run that was ticked and answered Yes; the pin beside it stays
        // even then.
        EXPECT_EQ(exists(report), c.longSourceStays);
        EXPECT_EQ(exists(report + ".ciphered"), c.directory);
        // The run counts as finished although the file stayed readable, so the password, its
        // repeat and the tick are cleared as after other finished runs.
        EXPECT_TRUE(form->JvEdit2->text().isEmpty() && form->findChild<QLineEdit*>("JvEdit5")->text().isEmpty());
        EXPECT_FALSE(form->PDJXPCheckBox1->isChecked());
    }

    // A folder of such files only: nothing to ask, nothing destroyed.
    writeFile(path("pins/a"), "12");
    // Seven bytes is the longest content the format leaves open, so this file sits right at the
    // limit; the one before it has two.
    writeFile(path("pins/b"), "7654321");
    form->JvDirectoryEdit1->setText(qpath("pins"));
    typeEncryptionPassword(kStrongPassword);
    form->PDJXPCheckBox1->setChecked(true);
    // A Yes stands ready, so a question asked here would show up both as an extra box and as lost
    // sources.
    messages.answers = {true};
    form->Button10->click();
    // Both files are counted, and with no other source left to destroy the question is skipped
    // although the box is ticked.
    EXPECT_EQ(shown(), QStringList{q("information: Шифрование закончено. Не защищены файлы короче 8 байт: 2. Формат "
                                     "оставляет их открытыми, и их копии можно прочитать без пароля. Их исходные "
                                     "файлы не удалены.")
                                   + hint});
    EXPECT_EQ(readFile(path("pins/a")), "12");
    EXPECT_EQ(readFile(path("pins/b")), "7654321");
}

// The format has no check value: a mistyped password is found only once nothing opens the copy. So
// the repeat must agree wherever it is filled, and be filled where the sources are to be destroyed;
// otherwise nothing starts, the box says why, the focus is on the repeat and the page keeps its state.
TEST_F(Pages, SourcesAreDestroyedOnlyAfterThePasswordTypedTwiceAlike)
{
    // Each row is run twice, for a single file and for a folder, which makes ten runs.
    struct Case {
        const char* name;
        bool ticked;
        // Text put into JvEdit5. The typo rows lack only the final 2 of the password, so a
        // comparison that stopped early would let them through.
        const char* repeat;
        const char* refusal; // empty: the work is done
    };
    // clang-format off
    const Case cases[] = {
        {"to destroy, no repeat",      true,  "",           "information: Повторите пароль."},
        {"to destroy, a typo",         true,  "Сова-Жё7!Щм9ы%Rq",  "information: Пароли не совпадают."},
        {"to keep, a typo",            false, "Сова-Жё7!Щм9ы%Rq",  "information: Пароли не совпадают."},
        {"to keep, no repeat",         false, "",           ""},
        {"to destroy, typed alike",    true,  "Сова-Жё7!Щм9ы%Rq2", ""},
    };
    // clang-format on
    form->show();
    // focusWidget() reports a widget only while its window is the active one, so the focus check
    // below needs the window shown and activated first.
    test::MakeActive(form.get());
    auto* repeat = form->findChild<QLineEdit*>("JvEdit5");
    ASSERT_NE(repeat, nullptr);
    int run = 0;
    for (const bool directory : {false, true}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (directory ? ", folder" : ", file"));
            const std::string root = path("typed" + std::to_string(run++));
            writeFile(root + "/a.txt", "a text of some length");
            QLineEdit* field = directory ? static_cast<QLineEdit*>(form->JvDirectoryEdit1) : form->JvFilenameEdit1;
            field->setText(QString::fromStdString(directory ? root : root + "/a.txt"));
            // The two password fields are filled one by one here, since typeEncryptionPassword()
            // would put the same text into both.
            form->JvEdit2->setText(q("Сова-Жё7!Щм9ы%Rq2"));
            repeat->setText(q(c.repeat));
            form->PDJXPCheckBox1->setChecked(c.ticked);
            // Serves the destruction question of the last row. The refused rows must not get that
            // far, so their single box is the refusal.
            messages.answers = {true};
            form->Button10->click();

            const QStringList boxes = shown();
            // A refused run: one box, no copy, and the fields, the tick and the button as the user
            // left them.
            if (*c.refusal != '\0') {
                EXPECT_EQ(boxes, QStringList{q(c.refusal)});
                EXPECT_FALSE(exists(root + "/a.txt.ciphered"));
                // The cursor waits where the user has to type, so the repeat can be corrected at
                // once.
                EXPECT_EQ(QApplication::focusWidget(), repeat);
                EXPECT_EQ(field->text().isEmpty(), false);
                EXPECT_EQ(form->JvEdit2->text(), q("Сова-Жё7!Щм9ы%Rq2"));
                EXPECT_EQ(repeat->text(), q(c.repeat));
                EXPECT_EQ(form->PDJXPCheckBox1->isChecked(), c.ticked);
                EXPECT_TRUE(form->Button10->isEnabled());
                // A refusal leaves the source field filled, so it is emptied here before the next
                // run.
                field->clear();
                continue;
            }
            ASSERT_FALSE(boxes.isEmpty());
            // Only the beginning is compared, because a run that destroyed its source goes on to
            // say so in the same box.
            EXPECT_TRUE(boxes.back().startsWith(q("information: Шифрование закончено."))) << boxes.back().toStdString();
            // The same password as bytes of Windows-1251, the encoding in which the page turns
            // typed text into a key: С is D1, о is EE, Ж is C6. The literal is split after B8 and
            // EC because a hex escape takes in all hex digits that follow, so the 7 or the 9 would
            // become part of the escape.
            EXPECT_EQ(decryptedContent(root + "/a.txt.ciphered", "\xD1\xEE\xE2\xE0-\xC6\xB8"
                                                                 "7!\xD9\xEC"
                                                                 "9\xFB%Rq2"),
                      "a text of some length");
            // Both rows that get this far are checked: the source stays in the one without a tick
            // and goes in the one with it.
            EXPECT_EQ(exists(root + "/a.txt"), !c.ticked);
            EXPECT_TRUE(form->JvEdit2->text().isEmpty() && repeat->text().isEmpty());
        }
    }
}

// A missing password, or one that cannot be written in Windows-1251, is refused before any file is
// made, on a page that otherwise is ready to start.
TEST_F(Pages, PasswordsAreChecked)
{
    writeFile(path("a.txt"), "x");
    form->JvFilenameEdit1->setText(qpath("a.txt"));
    form->PDJXPCheckBox1->setChecked(true);
    form->Button10->click();
    EXPECT_EQ(shown(), QStringList{q("information: Не указан пароль шифрования!")});
    EXPECT_TRUE(form->PDJXPCheckBox1->isChecked());
    // Nobody typed this name: choosing the source filled the output field with the source's name
    // plus the extension, and the refusal left it there.
    EXPECT_EQ(form->JvEdit1->text(), qpath("a.txt.ciphered"));
    EXPECT_TRUE(form->Button10->isEnabled());

    // Cyrillic letters fit the encoding, the two characters after them do not. The box names the
    // first that fails, 日, and not the second.
    typeEncryptionPassword(q("ключ日本"));
    form->Button10->click();
    EXPECT_EQ(shown(), QStringList{q("error: Пароль содержит символ «日», которого нет в кодировке Windows-1251. "
                                     "Используйте русские и латинские буквы, цифры и знаки препинания.")});
    EXPECT_FALSE(exists(path("a.txt.ciphered")));

    // The decryption page makes the same check of its own password field, which is still empty;
    // the filled encryption page plays no part in Button1's run.
    form->JvFilenameEdit2->setText(qpath("a.txt"));
    form->Button1->click();
    EXPECT_EQ(shown(), QStringList{q("information: Не указан пароль шифрования!")});
}

// An error in the middle of a batch: earlier files are done, none is begun after it, nothing is
// destroyed, no completion message, and the page keeps its state.
TEST_F(Pages, AnErrorStopsTheBatchAndKeepsTheFields)
{
    for (const char* name : {"f1.txt", "f2.txt", "f3.txt", "f4.txt"}) {
        // Each file holds its own name, six bytes, so its copy is written unchanged. That does no
        // harm here, where only the existence of the copies is checked.
        writeFile(path(std::string("tree/") + name), name);
    }
    // The list and its count are global and shared with the program, so the count is set back
    // before collecting.
    files::FileCount = 0;
    // Asks the collector for its order instead of assuming f1 to f4, since the test must know
    // which file the batch meets third.
    files::CollectFiles(path("tree"), "*.*", true);
    std::vector<std::string> order;
    for (int i = 0; i < 4; ++i) {
        // The paths are copied out, so that the checks below do not depend on the shared list
        // while the click runs its own batch.
        order.push_back(files::FileList[static_cast<std::size_t>(i)].path);
    }
    // Another instance of the program holds the third file.
    const int holder = ::open(order[2].c_str(), O_RDONLY);
    // An flock belongs to the open file, not to the process, so this lock also keeps out a second
    // open made by the batch in the same process. The batch sees the file as busy until the holder
    // is closed.
    ASSERT_EQ(::flock(holder, LOCK_EX), 0);

    form->JvDirectoryEdit1->setText(qpath("tree"));
    typeEncryptionPassword(kStrongPassword);
    form->PDJXPCheckBox1->setChecked(true);
    // A Yes is ready, so if the destruction question came after the error, the sources would go
    // and the checks below would fail.
    messages.answers = {true};
    form->Button10->click();
    ::close(holder);

    // The single box names the held file and the system's reason; no completion message follows
    // it.
    EXPECT_EQ(shown(), QStringList{"error: Cannot open file \"" + QString::fromStdString(order[2]) + "\". "
                                   + QString::fromStdString(test::systemErrorText(EBUSY)) + "."});
    // The files before it are done; the last one only if it was in hand already, and then it is
    // counted and shown like the others.
    const bool lastDone = exists(order[3] + ".ciphered");
    for (std::size_t i = 0; i < order.size(); ++i) {
        // The first two copies must exist and the held file's must not. The fourth may go either
        // way, because it can be in progress when the error comes.
        EXPECT_EQ(exists(order[i] + ".ciphered"), i < 2 || (i == 3 && lastDone)) << order[i];
        EXPECT_TRUE(exists(order[i])) << order[i];
    }
    // The page stays as filled, so the user can free the file and press the button again.
    EXPECT_EQ(form->JvDirectoryEdit1->text(), qpath("tree"));
    EXPECT_EQ(form->JvEdit2->text(), kStrongPassword);
    EXPECT_EQ(form->findChild<QLineEdit*>("JvEdit5")->text(), kStrongPassword);
    EXPECT_TRUE(form->PDJXPCheckBox1->isChecked());
    EXPECT_TRUE(form->Button10->isEnabled());
    // After an error the progress window stays open and shows how far the batch came, while a
    // finished or stopped batch hides it.
    EXPECT_TRUE(form->JvProgressDialog1->isVisible());
    // Names the last file the batch dealt with: the held one at index 2, or the one at index 3 if
    // that was finished as well.
    EXPECT_EQ(form->JvProgressDialog1->text(), "Шифрование " + QString::fromStdString(order[lastDone ? 3 : 2]));
    // Counts finished files only: two before the held one, or three when the fourth was done too.
    // The held file is not counted.
    EXPECT_EQ(form->JvProgressDialog1->progress().state().done, lastDone ? 3u : 2u);
    EXPECT_EQ(form->JvProgressDialog1->progress().state().count, 4u);
}

// An output that would land on the source, or that cannot be created, ends in one error box; the
// source keeps its bytes and the typed output name stays for correction.
TEST_F(Pages, SingleFileErrorsLeaveTheSourceAlone)
{
    writeFile(path("a.txt"), "source bytes");
    const std::string error =
        "error: Файл \"" + path("a.txt") + "\" не зашифрован: копия заняла бы место самого файла.";
    struct Case {
        QString output;
        QString box;
    };
    // The source's own path, the same file reached by a detour, and a folder that does not exist.
    // The second has a different spelling, so comparing the two names as text would miss it.
    const Case cases[] = {
        {qpath("a.txt"), QString::fromStdString(error)},
        {qpath("sub/../a.txt"), QString::fromStdString(error)},
        {qpath("no/such/dir/a.ciphered"), "error: Cannot create file \"" + qpath("no/such/dir/a.ciphered") + "\". "
                                              + QString::fromStdString(test::systemErrorText(ENOENT)) + "."},
    };
    for (const auto& c : cases) {
        // The detour through sub resolves only if that folder exists; without it the second row
        // would fail for another reason. Creating it again in later rounds does nothing.
        fs::create_directories(dir.path() / "sub");
        form->JvFilenameEdit1->setText(qpath("a.txt"));
        // Has to follow the source field, because choosing a source writes a suggested output name
        // into this one.
        form->JvEdit1->setText(c.output);
        typeEncryptionPassword(kStrongPassword);
        form->PDJXPCheckBox1->setChecked(true);
        // Stands ready for a destruction question that must not come.
        messages.answers = {true};
        form->Button10->click();
        EXPECT_EQ(shown(), QStringList{c.box});
        EXPECT_EQ(readFile(path("a.txt")), "source bytes");
        EXPECT_EQ(form->JvEdit1->text(), c.output);
    }
}

// The password's strength is shown as it is typed; a weak one is asked about before any source is
// destroyed after it (No by default: nothing starts, and the password is in hand again), and without
// destruction it is only shown.
TEST_F(Pages, AWeakPasswordIsToldBeforeSourcesGo)
{
    // The label is found by object name and asserted first, since the lines below use it without a
    // further check.
    auto* line = form->findChild<QLabel*>("Strength1Line");
    ASSERT_NE(line, nullptr);
    // Setting the text is enough: the verdict must appear without any button being pressed.
    form->JvEdit2->setText(q("пароль"));
    EXPECT_EQ(line->text(), q("Слабый пароль: подбирается меньше чем за секунду."));
    auto* bar = form->findChild<QWidget*>("Strength1Bar");
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->accessibleName(), q("Надёжность пароля"));
    // The bar says in words what it shows as a picture, for screen readers and similar tools.
    EXPECT_EQ(bar->accessibleDescription(),
              q("Надёжность пароля: слабый — такой пароль подбирается меньше чем за секунду."));
    form->JvEdit2->setText(kStrongPassword);
    // The estimated time that follows is left open, so the check does not depend on the exact
    // figure.
    EXPECT_TRUE(line->text().startsWith(q("Надёжный пароль: подбирается "))) << line->text().toStdString();

    // The expected prefix also fixes the default: pressing Enter on this box must mean No.
    const QString question = q("question, No by default: Пароль слабый: такой пароль подбирается меньше чем за "
                               "секунду. Всё равно зашифровать и удалить исходный файл?");
    // No comes first: it leaves neither a copy nor a missing source behind, so the round with Yes
    // starts from the same state.
    for (const bool goOn : {false, true}) {
        SCOPED_TRACE(goOn);
        writeFile(path("weak/a.txt"), "a text long enough to be hidden well");
        form->JvFilenameEdit1->setText(qpath("weak/a.txt"));
        typeEncryptionPassword(q("пароль"));
        form->PDJXPCheckBox1->setChecked(true);
        // The first reply goes to the question about the weak password, the second to the usual
        // destruction question. After a No the second is not asked, which the box count below
        // confirms.
        messages.answers = {goOn, true};
        form->Button10->click();
        const QStringList boxes = shown();
        ASSERT_FALSE(boxes.isEmpty());
        EXPECT_EQ(boxes[0], question);
        // With Yes to both questions the source is gone and the copy is there; with No it is the
        // other way round.
        EXPECT_EQ(exists(path("weak/a.txt")), !goOn);
        EXPECT_EQ(exists(path("weak/a.txt.ciphered")), goOn);
        if (!goOn) {
            EXPECT_EQ(boxes.size(), 1);
            // After a No the weak password is still in its field, ready to be improved.
            EXPECT_EQ(form->JvEdit2->text(), q("пароль"));
            EXPECT_TRUE(form->PDJXPCheckBox1->isChecked());
        }
        form->JvFilenameEdit1->clear();
    }

    // Without destruction the line is all: no question.
    writeFile(path("weak/b.txt"), "another text long enough to be hidden");
    form->JvFilenameEdit1->setText(qpath("weak/b.txt"));
    // The repeat is left empty, which is allowed when the sources are kept. The finished round
    // before has also taken the tick away.
    form->JvEdit2->setText(q("пароль"));
    form->Button10->click();
    EXPECT_EQ(shown(), QStringList{q("information: Шифрование закончено.")});
    EXPECT_TRUE(exists(path("weak/b.txt.ciphered")));
}

// An output name left empty names nothing, neither the current folder nor a file in it: both pages
// refuse it before anything is written, and the source stays.
TEST_F(Pages, AnEmptyOutputNameIsRefused)
{
    writeFile(path("a.txt"), "source bytes");
    writeFile(path("b.txt.ciphered"), "encrypted bytes");
    // The widgets of one page, so that the same steps can run over encryption and decryption.
    struct Case {
        QLineEdit* source;
        QString file;
        QLineEdit* output;
        QLineEdit* password;
        QPushButton* start;
    };
    const Case cases[] = {
        {form->JvFilenameEdit1, qpath("a.txt"), form->JvEdit1, form->JvEdit2, form->Button10},
        {form->JvFilenameEdit2, qpath("b.txt.ciphered"), form->JvEdit3, form->JvEdit4, form->Button1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file.toStdString());
        c.source->setText(c.file);
        // Choosing the source has just suggested an output name, so the field must be emptied
        // after that step and not before it.
        c.output->clear();
        if (c.start == form->Button10) {
            // The encryption page has a repeat field too, and with the box ticked both must agree;
            // otherwise the refusal would be about the password and not about the name.
            typeEncryptionPassword(kStrongPassword);
        } else {
            // Any text will do; it only keeps the missing-password box from coming first.
            c.password->setText("p");
        }
        form->PDJXPCheckBox1->setChecked(true);
        messages.answers = {true};
        c.start->click();
        EXPECT_EQ(shown(), QStringList{q("error: Не указан путь: пустая строка не означает ни файла, ни каталога.")});
        EXPECT_EQ(readFile(path("a.txt")), "source bytes");
        EXPECT_EQ(readFile(path("b.txt.ciphered")), "encrypted bytes");
        EXPECT_EQ(c.source->text(), c.file);
        c.source->clear();
    }
    // Lists the whole folder instead of testing for expected names, so that a stray output or
    // temporary file is noticed whatever it is called. The set makes the listing order irrelevant.
    std::set<std::string> left;
    for (const auto& entry : fs::directory_iterator(dir.path())) {
        left.insert(entry.path().filename().string());
    }
    EXPECT_EQ(left, (std::set<std::string>{"a.txt", "b.txt.ciphered"}));
}

// A write that fails part-way (a file-size limit) is an error: the source is not offered for wiping.
TEST_F(Pages, AnIncompleteCopyNeverCostsTheSource)
{
    // Five times the limit set below, so the copy is bound to break off part-way. The source has
    // to be written before the limit applies.
    writeFile(path("big.txt"), std::string(50000, 'b'));
    form->JvFilenameEdit1->setText(qpath("big.txt"));
    typeEncryptionPassword(kStrongPassword);
    form->PDJXPCheckBox1->setChecked(true);
    messages.answers = {true};

    // Only the click runs under the limit, so the other file work of the test is not affected.
    test::withFileSizeLimit(10000, [&] { form->Button10->click(); });

    const QStringList boxes = shown();
    // One box alone: the error, with neither a destruction question nor a completion message,
    // although the box is ticked and a Yes is ready.
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_TRUE(boxes[0].startsWith("error: Файл \"" + qpath("big.txt") + "\" не зашифрован"))
        << boxes[0].toStdString();
    EXPECT_EQ(readFile(path("big.txt")), std::string(50000, 'b'));
    EXPECT_TRUE(form->PDJXPCheckBox1->isChecked());
}

// Decrypts a folder and then a single file that was encrypted twice. The encrypted files remain,
// the fields are emptied and the button goes off.
TEST_F(Pages, Decryption)
{
    const std::string password = "key";
    writeFile(path("plain/a.txt"), "first file");
    writeFile(path("plain/b.doc"), "second file");
    fs::create_directories(dir.path() / "tree/sub");
    // The encrypted files are made by the file layer directly, so the test rests on the decryption
    // page alone.
    files::EncryptFile(path("plain/a.txt"), path("tree/a.txt.ciphered"), password);
    files::EncryptFile(path("plain/b.doc"), path("tree/sub/b.doc.ciphered"), password);
    // Differs from the decryption and so brings up the choice box; b.doc has no older file in its
    // way and brings up none.
    writeFile(path("tree/a.txt"), "an older a.txt is replaced as the user says");

    form->JvDirectoryEdit2->setText(qpath("tree"));
    form->JvEdit4->setText("key");
    // Replace, for this file only; true as the second value would extend the answer to the rest of
    // the batch.
    messages.choices = {{ui::ExistingFileChoice::Replace, false}};
    form->Button1->click();
    // The extra parentheses keep the commas of the braced list from being read as separators of
    // the macro's arguments.
    EXPECT_EQ(shown(), (QStringList{"choice: Файл \"" + qpath("tree/a.txt")
                                        + "\" уже есть и отличается от "
                                          "расшифровки файла \""
                                        + qpath("tree/a.txt.ciphered") + "\".",
                                    q("information: Файлы расшифрованы.")}));
    EXPECT_EQ(readFile(path("tree/a.txt")), "first file");
    EXPECT_EQ(readFile(path("tree/sub/b.doc")), "second file");
    EXPECT_TRUE(exists(path("tree/a.txt.ciphered")) && exists(path("tree/sub/b.doc.ciphered")));
    EXPECT_TRUE(form->JvDirectoryEdit2->text().isEmpty() && form->JvEdit4->text().isEmpty());
    EXPECT_FALSE(form->Button1->isEnabled());

    // Twice encrypted: the name loses both extensions, the content one layer.
    fs::create_directories(dir.path() / "twice");
    // Encrypts an encrypted file once more, which gives two layers of content under a name with
    // two extensions.
    files::EncryptFile(path("tree/a.txt.ciphered"), path("twice/a.txt.ciphered.ciphered"), password);
    form->JvFilenameEdit2->setText(qpath("twice/a.txt.ciphered.ciphered"));
    // The suggested name drops both extensions at once, although the run removes one layer only.
    EXPECT_EQ(form->JvEdit3->text(), qpath("twice/a.txt"));
    form->JvEdit4->setText("key");
    form->Button1->click();
    EXPECT_EQ(shown(), QStringList{q("information: Файл расшифрован.")});
    // What is left after one layer is the once-encrypted file, byte for byte, now under the plain
    // name.
    EXPECT_EQ(readFile(path("twice/a.txt")), readFile(path("tree/a.txt.ciphered")));
    EXPECT_TRUE(form->JvFilenameEdit2->text().isEmpty() && form->JvEdit3->text().isEmpty());
}

// The decryption page replaces nothing that differs from what it writes without the user's word: a
// wrong password's random bytes (No by default), an edited plain file (beside by default; in a folder
// the answer may go for all the rest); a plain file that holds the decryption already stays.
TEST_F(Pages, DecryptionReplacesNothingWithoutTheUsersWord)
{
    // The length matters: judging whether bytes look random needs enough of them.
    const std::string text = "A plain text, long enough to be told from a wrong password's random bytes.";
    writeFile(path("source"), text);
    fs::create_directories(dir.path() / "one");
    fs::create_directories(dir.path() / "tree");
    files::EncryptFile(path("source"), path("one/report.txt.ciphered"), "key");
    const QString plain = qpath("one/report.txt");
    const QString encrypted = qpath("one/report.txt.ciphered");
    // One decryption of the same encrypted file, with a given password and a given state of the
    // plain name.
    struct Case {
        const char* name;
        const char* password;
        // Content of the plain file beforehand; no value means that there is no such file.
        std::optional<std::string> before;
        // Replies to the question about random-looking bytes. Left empty, the default counts,
        // which is No.
        QList<bool> answers;
        // Replies to the box about a differing file. Left empty, the default counts, which writes
        // the decryption beside the old file.
        QList<ui::ExistingFileAnswer> choices;
        std::string after; // what the plain name holds, "?" for a wrong password's bytes
        QStringList boxes;
    };
    const QString differs =
        "choice: Файл \"" + plain + "\" уже есть и отличается от расшифровки файла \"" + encrypted + "\".";
    const QString random = "question, No by default: Файл \"" + plain + "\" оставлен как был. Расшифровка файла \""
                           + encrypted + "\" похожа на случайные байты: вероятно, пароль неверен. Всё равно заменить?";
    const QString decrypted = QStringLiteral("information: Файл расшифрован.");
    const QString notDecrypted = QStringLiteral("information: Файл не расшифрован: все файлы остались как были.");
    // The warning about a wrong password is part of the final box, so it is given even when
    // nothing was in the way and no question came up.
    const QString randomDone = QStringLiteral("information: Файл расшифрован. Расшифровка похожа на случайные байты: "
                                              "вероятно, пароль неверен.");
    const ui::ExistingFileAnswer replace{ui::ExistingFileChoice::Replace, false};
    // clang-format off
    const Case cases[] = {
        {"the same there",    "key",   text,           {},     {},        text,           {"information: Файл \"" + plain
                                                                                          + "\" уже совпадает с расшифровкой и оставлен как был."}},
        {"edited, replaced",  "key",   "edited since", {},     {replace}, text,           {differs, decrypted}},
        {"edited, beside",    "key",   "edited since", {},     {},        "edited since", {differs, "information: Файл "
                                                                          "расшифрован в \"" + qpath("one/report (2).txt")
                                                                          + "\": файл с прежним именем отличается от расшифровки."}},
        {"wrong, kept",       "wrong", "edited since", {},     {},        "edited since", {random, notDecrypted}},
        {"wrong, replaced",   "wrong", "edited since", {true}, {},        "?",            {random, randomDone}},
        {"wrong, nothing",    "wrong", std::nullopt,   {},     {},        "?",            {randomDone}},
    };
    // clang-format on
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Both names a case can write are cleared first, so that no result is taken over from the
        // case before. Removing a file that is not there is no error.
        fs::remove(path("one/report.txt"));
        fs::remove(path("one/report (2).txt"));
        if (c.before) {
            writeFile(path("one/report.txt"), *c.before);
        }
        messages.answers = c.answers;
        messages.choices = c.choices;
        form->JvFilenameEdit2->setText(encrypted);
        form->JvEdit4->setText(c.password);
        form->Button1->click();
        EXPECT_EQ(shown(), c.boxes);
        const std::string after = readFile(path("one/report.txt"));
        if (c.after == "?") {
            // The bytes of a wrong password cannot be foretold, but they must differ from the text
            // and have its length, since encryption and decryption keep the size.
            EXPECT_TRUE(after != text && after.size() == text.size()) << after;
        } else {
            EXPECT_EQ(after, c.after);
        }
        // Singles out the row where the decryption goes beside the old file: no choice given, an
        // older file that differs, and the right password. The comparison with std::string
        // compares the letters, not the two pointers.
        if (c.choices.isEmpty() && c.before && *c.before != text && c.password == std::string("key")) {
            EXPECT_EQ(readFile(path("one/report (2).txt")), text);
        }
    }

    // A folder: one question for the random-looking decryptions, one box for the edited files, whose
    // answer may go for all the rest.
    writeFile(path("tree/kept.txt"), text);
    for (const char* name : {"a", "b", "c"}) {
        files::EncryptFile(path("source"), path("tree/" + std::string(name) + ".txt.ciphered"), "key");
        writeFile(path("tree/" + std::string(name) + ".txt"), "edited since");
    }
    files::EncryptFile(path("source"), path("tree/kept.txt.ciphered"), "key");
    // The true lets the answer stand for the remaining files, so the three edited ones bring up a
    // single box.
    messages.choices = {{ui::ExistingFileChoice::Replace, true}};
    form->JvDirectoryEdit2->setText(qpath("tree"));
    form->JvEdit4->setText("key");
    form->Button1->click();
    const QStringList boxes = shown();
    // Asserted, because the two entries are read by index right after.
    ASSERT_EQ(boxes.size(), 2) << boxes.join("\n").toStdString();
    EXPECT_TRUE(boxes[0].startsWith("choice: ")) << boxes[0].toStdString();
    EXPECT_EQ(boxes[1], "information: Файлы расшифрованы. Уже совпадали с расшифровкой и оставлены как были: 1.");
    for (const char* name : {"a", "b", "c", "kept"}) {
        EXPECT_EQ(readFile(path("tree/" + std::string(name) + ".txt")), text) << name;
    }

    // The same folder with a wrong password: one question for all three, No by default.
    for (const char* name : {"a", "b", "c"}) {
        // The run before replaced these three, so they are edited again; kept.txt still holds the
        // text.
        writeFile(path("tree/" + std::string(name) + ".txt"), "edited since");
    }
    form->JvDirectoryEdit2->setText(qpath("tree"));
    form->JvEdit4->setText("wrong");
    form->Button1->click();
    // Four files are counted: under the wrong password kept.txt no longer matches its decryption
    // either, so it joins a, b and c. No reply is scripted, so the default No leaves them all as
    // they are.
    EXPECT_EQ(shown(), (QStringList{"question, No by default: Файлов оставлено как были: 4. Расшифровка каждого из "
                                    "них похожа на случайные байты: вероятно, пароль неверен. Всё равно заменить их?",
                                    "information: Файлы не расшифрованы. Оставлены как были по вашему выбору: 4."}));
    for (const char* name : {"a", "b", "c"}) {
        EXPECT_EQ(readFile(path("tree/" + std::string(name) + ".txt")), "edited since") << name;
    }
    EXPECT_EQ(readFile(path("tree/kept.txt")), text);
}

// Names that do not end in the extension, an empty folder and a missing one each give one error,
// and the page keeps what was typed.
TEST_F(Pages, DecryptionErrors)
{
    writeFile(path("notes.txt"), "plain notes");
    // The extension is compared with its case, so this name does not count as ending in it.
    writeFile(path("caps/B.CIPHERED"), "upper case");
    fs::create_directories(dir.path() / "empty");
    struct Case {
        QLineEdit* field;
        QString text;
        QString box;
        // File whose bytes must survive the refusal, relative to the scratch folder; empty where
        // the row has no such file.
        std::string unchanged;
    };
    // Builds the refusal for a name with no extension to drop, where the output would be the
    // encrypted file itself.
    const auto inPlace = [](const QString& file) {
        return "error: Файл \"" + file
               + "\" не расшифрован: его имя не оканчивается на \".ciphered\", и расшифрованная копия заняла бы "
                 "место самого файла.";
    };
    const Case cases[] = {
        {form->JvFilenameEdit2, qpath("notes.txt"), inPlace(qpath("notes.txt")), "notes.txt"},
        {form->JvDirectoryEdit2, qpath("caps"), inPlace(qpath("caps/B.CIPHERED")), "caps/B.CIPHERED"},
        {form->JvDirectoryEdit2, qpath("empty"),
         "error: В каталоге \"" + qpath("empty") + "\" нет файлов для обработки.", ""},
        {form->JvDirectoryEdit2, qpath("missing"),
         "error: Не удалось прочитать каталог \"" + qpath("missing") + "\". "
             + QString::fromStdString(test::systemErrorText(ENOENT)) + ".",
         ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        const std::string before = c.unchanged.empty() ? "" : readFile(path(c.unchanged));
        c.field->setText(c.text);
        form->JvEdit4->setText("key");
        form->Button1->click();
        EXPECT_EQ(shown(), QStringList{c.box});
        if (!c.unchanged.empty()) {
            EXPECT_EQ(readFile(path(c.unchanged)), before);
        }
        EXPECT_EQ(c.field->text(), c.text);
        EXPECT_EQ(form->JvEdit4->text(), "key");
        // An error leaves the field filled, and the rows use different fields; a file name left
        // over from the first row would otherwise be part of the folder runs.
        c.field->clear();
    }
}

// The destruction page asks about the folder and then about the file, and acts on each reply
// before the next question. A No to the folder does not skip the file, which the third row shows.
TEST_F(Pages, DestructionAsksForEachFieldDirectoryFirst)
{
    struct Case {
        bool directoryAnswer;
        bool fileAnswer;
        bool directoryGone;
        bool fileGone;
    };
    const Case cases[] = {{true, true, true, true}, {false, false, false, false}, {false, true, false, true}};
    int run = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(run);
        const QString tree = qpath("tree" + std::to_string(run));
        // Raised only after both names are made, so folder and file share the number, as in tree0
        // and single0.txt.
        const QString file = qpath("single" + std::to_string(run++) + ".txt");
        writeFile((tree + "/a.txt").toStdString(), "a");
        // A file without a full stop inside a folder that has one: the tree must be taken whole,
        // whatever its names look like.
        writeFile((tree + "/sub.d/id_rsa").toStdString(), "private key");
        writeFile(file.toStdString(), "single");

        // Record which files are overwritten, by the name of the descriptor the wipe holds; two
        // files are wiped at a time.
        std::set<std::string> overwritten;
        std::mutex recording;
        files::TestWipeSeams().afterPass = [&](int, platform::FileStream& f) {
            // The link under /proc gives the path the open file has at that moment, so the
            // recorded name shows that the overwrite happened while the file still bore its own
            // name.
            const std::string name =
                fs::read_symlink("/proc/self/fd/" + std::to_string(platform::DescriptorOf(f))).string();
            // The hook is called from both wiping threads, and the set may not be changed by two
            // at once.
            const std::lock_guard lock(recording);
            // A set, because a file overwritten in several passes reports its name after each of
            // them.
            overwritten.insert(name);
        };
        form->JvDirectoryEdit3->setText(tree);
        form->JvFilenameEdit3->setText(file);
        messages.answers = {c.directoryAnswer, c.fileAnswer};
        form->Button4->click();
        // Taken off at once, since the hook refers to variables of this round that end with it.
        files::TestWipeSeams() = {};

        // Built up in the order of the boxes: a question for each field, followed by the outcome
        // only where the reply was Yes.
        QStringList expected{q("question: Каталог \"") + tree + q("\" с содержимым будет удален навсегда. Удалить?")};
        if (c.directoryAnswer) {
            expected << q("information: Каталог ") + tree + q(" удален с содержимым");
        }
        expected << q("question: Файл \"") + file + q("\" будет удален навсегда. Удалить?");
        if (c.fileAnswer) {
            expected << q("information: Файл ") + file + q(" удален");
        }
        EXPECT_EQ(shown(), expected);
        EXPECT_EQ(exists(tree.toStdString()), !c.directoryGone);
        EXPECT_EQ(exists(file.toStdString()), !c.fileGone);
        // Deleting the file would not be enough: its content must have been overwritten first, and
        // after a No it must not have been overwritten at all.
        EXPECT_EQ(overwritten.count((tree + "/sub.d/id_rsa").toStdString()), c.directoryGone ? 1u : 0u);
        // The fields are emptied even when both questions were declined, as a No is an answer and
        // not an error.
        EXPECT_TRUE(form->JvDirectoryEdit3->text().isEmpty() && form->JvFilenameEdit3->text().isEmpty());
        EXPECT_FALSE(form->Button4->isEnabled());
    }
}

// The final box adds, after its own text, what the overwrite could not vouch for: once for the tree
// with its number of files, once for the single file.
TEST_F(Pages, DestructionTellsWhereAnOverwriteMayNotReach)
{
    // Fixes the reach that the wipe reports, so the result does not depend on the file system that
    // holds the scratch folder.
    files::TestWipeReach() = platform::WipeReach::Memory;
    const QString tree = qpath("tree");
    const QString file = qpath("single.txt");
    writeFile(path("tree/a.txt"), "a");
    writeFile(path("tree/b.txt"), "b");
    writeFile(path("single.txt"), "single");
    form->JvDirectoryEdit3->setText(tree);
    form->JvFilenameEdit3->setText(file);
    messages.answers = {true, true};
    form->Button4->click();

    // The expected addition comes from the same function the program can use, so the test checks
    // its place, its line break and its count, not its wording. The tree counts 2 files, the
    // single file 1.
    const auto memory = [](std::size_t count) {
        return u'\n' + QString::fromStdString(files::WipeReachText(platform::WipeReach::Memory, count));
    };
    const QStringList expected{q("question: Каталог \"") + tree + q("\" с содержимым будет удален навсегда. Удалить?"),
                               q("information: Каталог ") + tree + q(" удален с содержимым") + memory(2),
                               q("question: Файл \"") + file + q("\" будет удален навсегда. Удалить?"),
                               q("information: Файл ") + file + q(" удален") + memory(1)};
    EXPECT_EQ(shown(), expected);
    EXPECT_FALSE(exists(path("tree")) || exists(path("single.txt")));
}

// An error in either step ends the run, and both fields stay as typed. One set of files serves all
// the rows in turn, so what is left at the end shows that no row took more than it should.
TEST_F(Pages, DestructionErrorsKeepBothFields)
{
    writeFile(path("tree/inner.txt"), "inside");
    fs::create_directories(dir.path() / "empty");
    writeFile(path("other.txt"), "other");
    // Lies behind the link made below, so following that link would destroy it.
    writeFile(path("kept/own.txt"), "kept");
    fs::create_directory_symlink(dir.path() / "kept", dir.path() / "link");
    // The home folder is read from the environment, so the row that names it meets the guard with
    // a real folder that has a file in it.
    const std::string home = std::getenv("HOME"); // the tests' own
    writeFile(home + "/in-home.txt", "mine");
    struct Case {
        QString directory;
        QString file;
        QStringList boxes;
    };
    const Case cases[] = {
        // A linked folder is refused: nothing in the folder it points to is touched.
        {qpath("link"),
         qpath("other.txt"),
         {q("question: Каталог \"") + qpath("link") + q("\" с содержимым будет удален навсегда. Удалить?"),
          "error: " + QString::fromStdString(files::LinkRefusedText(path("link"))) + "."}},
        // The file lies in the tree destroyed first.
        {qpath("tree"),
         qpath("tree/inner.txt"),
         {q("question: Каталог \"") + qpath("tree") + q("\" с содержимым будет удален навсегда. Удалить?"),
          q("information: Каталог ") + qpath("tree") + q(" удален с содержимым"),
          "error: Cannot open file \"" + qpath("tree/inner.txt") + "\". "
              + QString::fromStdString(test::systemErrorText(ENOENT)) + "."}},
        // A typed name that does not exist is refused before any question, even though its first
        // blank-separated part names a file: that file is not destroyed.
        {QString(),
         qpath("other.txt") + q(" final.txt"),
         {"error: Cannot open file \"" + qpath("other.txt") + q(" final.txt") + "\". "
          + QString::fromStdString(test::systemErrorText(ENOENT)) + "."}},
        // The home folder is never destroyed whole, and nothing in it is touched.
        {QString::fromStdString(home),
         qpath("other.txt"),
         {q("question: Каталог \"") + QString::fromStdString(home)
              + q("\" с содержимым будет удален навсегда. Удалить?"),
          "error: " + QString::fromStdString(files::GuardedFolderText(home, {{}, platform::Guard::Home, home})) + "."}},
        // Nothing to wipe: an error before anything is touched, and the file step does not run.
        {qpath("empty"),
         qpath("other.txt"),
         {q("question: Каталог \"") + qpath("empty") + q("\" с содержимым будет удален навсегда. Удалить?"),
          "error: В каталоге \"" + qpath("empty") + "\" нет файлов для обработки."}},
    };
    for (const auto& c : cases) {
        form->JvDirectoryEdit3->setText(c.directory);
        form->JvFilenameEdit3->setText(c.file);
        // Yes to everything: whatever survives was kept by a refusal and not by a reply.
        messages.answers = {true, true};
        form->Button4->click();
        EXPECT_EQ(shown(), c.boxes);
        // Holds even for the row whose folder was destroyed before the file step failed.
        EXPECT_EQ(form->JvDirectoryEdit3->text(), c.directory);
        EXPECT_EQ(form->JvFilenameEdit3->text(), c.file);
    }
    EXPECT_TRUE(exists(path("empty")));
    // Named as the file in three rows whose folder step fails, and as the first part of a longer
    // typed name in another; it survives because a failed folder step stops the run and a typed
    // name is taken whole.
    EXPECT_TRUE(exists(path("other.txt")));
    EXPECT_EQ(readFile(path("kept/own.txt")), "kept");
    EXPECT_EQ(readFile(home + "/in-home.txt"), "mine");
    // Leaves the home folder without the file that this test put there.
    fs::remove(home + "/in-home.txt");
}

// A tree whose files are to be destroyed, by the destruction page or by the encryption page with its
// sources, keeps to its own file system: a file system mounted within it stops the batch before
// anything is touched. Encryption alone takes it too, as a copy of the tree does.
TEST_F(Pages, ADestroyingBatchStaysOnItsFileSystem)
{
    writeFile(path("tree/a.txt"), "long enough to be hidden");
    fs::create_directories(dir.path() / "tree/usb");
    const test::ScratchMount usb(path("tree/usb"), test::mountTmpfs);
    // Mounting needs rights the test run may not have; the test is then skipped, as there is
    // nothing to check.
    if (!usb.mounted()) {
        GTEST_SKIP() << "nothing can be mounted here";
    }
    // Written after the mount, so that it lies on the mounted file system and not in the folder
    // beneath it.
    writeFile(usb / "stick.txt", "what the stick holds");
    const QString left = "error: " + QString::fromStdString(files::MountPointLeftText(path("tree/usb"))) + ".";

    form->JvDirectoryEdit3->setText(qpath("tree"));
    messages.answers = {true};
    form->Button4->click();
    // The question still comes first; the refusal follows the Yes, before any file is touched.
    EXPECT_EQ(shown(), (QStringList{q("question: Каталог \"") + qpath("tree")
                                        + q("\" с содержимым будет удален навсегда. Удалить?"),
                                    left}));
    form->JvDirectoryEdit3->clear();

    // The ticked run has to come first: it must leave no copies, while the unticked one makes
    // them, and the checks below would find those of an earlier run.
    for (const bool ticked : {true, false}) {
        SCOPED_TRACE(ticked);
        form->JvDirectoryEdit1->setText(qpath("tree"));
        typeEncryptionPassword(kStrongPassword);
        form->PDJXPCheckBox1->setChecked(ticked);
        messages.answers = {false};
        form->Button10->click();
        // With the tick the refusal comes in place of all work, without a question; without it the
        // mounted files are encrypted along with the rest.
        EXPECT_EQ(shown(), ticked ? QStringList{left} : QStringList{q("information: Шифрование закончено.")});
        EXPECT_EQ(exists(usb / "stick.txt.ciphered"), !ticked);
        EXPECT_EQ(exists(path("tree/a.txt.ciphered")), !ticked);
        form->JvDirectoryEdit1->clear();
    }
    // Neither run of the encryption page nor the refused destruction may have changed the sources.
    EXPECT_EQ(readFile(path("tree/a.txt")), "long enough to be hidden");
    EXPECT_EQ(readFile(usb / "stick.txt"), "what the stick holds");
}

// Cancel, Escape in the progress window and the main window's close box each stop a batch after the
// files in hand: what was done is done whole, the rest is untouched, the box says how far it came, and
// meanwhile no other control of the main window takes input.
TEST_F(Pages, ABatchStopsAfterTheFilesInHand)
{
    // Two kinds of batch and three ways to stop; the table pairs them so that each way is used
    // once.
    enum class Page { Encrypt, Destroy };
    enum class Ask { Cancel, Escape, CloseBox };
    struct Case {
        const char* name;
        Page page;
        Ask ask;
        // The final box up to the number of finished files, which the test reads from the text
        // after it.
        const char* heading;
    };
    // clang-format off
    const Case cases[] = {
        {"destroy, Cancel",    Page::Destroy, Ask::Cancel,   "information: Удаление остановлено. Уничтожено файлов: "},
        {"encrypt, Escape",    Page::Encrypt, Ask::Escape,   "information: Шифрование остановлено. Зашифровано файлов: "},
        {"encrypt, close box", Page::Encrypt, Ask::CloseBox, "information: Шифрование остановлено. Зашифровано файлов: "},
    };
    // clang-format on
    constexpr int kFiles = 60;
    // Each pass of a wipe and each chunk of a copy takes a moment, so that the batch lasts.
    files::TestWipeSeams().afterPass = [](int, platform::FileStream&) {
        // Runs on the threads that do the work, so it slows the batch without holding up the
        // window's events.
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    };
    int run = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string root = path("stop" + std::to_string(run++));
        for (int i = 0; i < kFiles; ++i) {
            // Three mebibytes for each file to encrypt, so that copying takes a while; 100 bytes
            // are enough for destruction, where the pause after each pass does the slowing.
            writeFile(root + "/f" + std::to_string(i), std::string(c.page == Page::Encrypt ? 3 << 20 : 100, 'x'));
        }
        // Shown anew for each case, as a close box in an earlier one leaves the window hidden.
        form->show();
        bool checkedBefore = false;
        bool asked = false;
        QTimer watch;
        // The click further down returns only when the batch has ended, so the stop has to come
        // from a timer that fires while the batch is letting events through.
        watch.setInterval(2);
        QObject::connect(&watch, &QTimer::timeout, [&] {
            ui::ProgressWindow* window = form->JvProgressDialog1;
            // Waits until two files are finished and then acts once only, which is why the final
            // count can be expected to be at least 2.
            if (asked || !window->isVisible() || window->progress().state().done < 2) {
                return;
            }
            asked = true;
            // A click on the main window meanwhile goes nowhere.
            checkedBefore = form->PDJXPCheckBox1->isChecked();
            // The progress window blocks input to the main window, so this click must not change
            // the tick. Were it to get through, the run would also go on to ask about the sources.
            QTest::mouseClick(form->PDJXPCheckBox1, Qt::LeftButton);
            switch (c.ask) {
            case Ask::Cancel: QTest::mouseClick(window->findChild<QPushButton*>("Cancel"), Qt::LeftButton); break;
            case Ask::Escape: QTest::keyClick(window, Qt::Key_Escape); break;
            case Ask::CloseBox: form->close(); break;
            }
        });
        watch.start();
        if (c.page == Page::Destroy) {
            form->JvDirectoryEdit3->setText(QString::fromStdString(root));
            messages.answers = {true};
            form->Button4->click();
        } else {
            form->JvDirectoryEdit1->setText(QString::fromStdString(root));
            // No repeat is typed, which is allowed because the box is not ticked and the sources
            // stay.
            form->JvEdit2->setText(kStrongPassword);
            form->Button10->click();
        }
        watch.stop();
        // If the batch had ended before the timer could act, the checks below would say nothing
        // about stopping.
        ASSERT_TRUE(asked);
        EXPECT_EQ(form->PDJXPCheckBox1->isChecked(), checkedBefore);

        const QStringList boxes = shown();
        ASSERT_FALSE(boxes.isEmpty());
        // The last box is the outcome; a destruction has its question before it.
        const QString box = boxes.back();
        ASSERT_TRUE(box.startsWith(q(c.heading))) << box.toStdString();
        // Takes the first word after the heading: from a rest of "7 из 60" it reads 7.
        const int done = box.mid(q(c.heading).size()).section(u' ', 0, 0).toInt();
        EXPECT_TRUE(box.contains(QStringLiteral(" из ") + QString::number(kFiles))) << box.toStdString();
        EXPECT_GE(done, 2);
        // Reaching all 60 would mean that the stop had no effect.
        EXPECT_LT(done, kFiles);

        int plain = 0;
        int encrypted = 0;
        for (const auto& entry : fs::directory_iterator(root)) {
            const std::string name = entry.path().filename().string();
            if (name.ends_with(".ciphered")) {
                ++encrypted;
                // The format keeps the length, so a copy cut short by the stop would show as a
                // smaller file.
                EXPECT_EQ(fs::file_size(entry.path()), std::uintmax_t{3} << 20) << name;
            } else {
                ++plain;
                // The sources are named f0 to f59, without a full stop, so any other name with one
                // must be a leftover of the copying.
                EXPECT_EQ(name.find('.'), std::string::npos) << "a temporary is left: " << name;
            }
        }
        if (c.page == Page::Destroy) {
            // Destruction and count must agree: with 7 reported as done, 53 files remain.
            EXPECT_EQ(plain, kFiles - done);
            EXPECT_EQ(encrypted, 0);
        } else {
            // A stopped encryption keeps all its sources, including those whose copies are
            // finished.
            EXPECT_EQ(plain, kFiles);
            EXPECT_EQ(encrypted, done);
        }
        EXPECT_FALSE(form->JvProgressDialog1->isVisible());
        // Closing the window during a batch first stops the work and then closes it; Cancel and
        // Escape leave it open.
        EXPECT_EQ(form->isVisible(), c.ask != Ask::CloseBox);

        // The same folder again finishes the rest: the copies made are replaced, never encrypted
        // again, and the sources go as asked.
        if (c.page == Page::Encrypt) {
            // The second run has to go through to its end, so the pauses are taken out.
            files::TestWipeSeams() = {};
            form->JvDirectoryEdit1->setText(QString::fromStdString(root));
            typeEncryptionPassword(kStrongPassword);
            form->PDJXPCheckBox1->setChecked(true);
            messages.answers = {true};
            form->Button10->click();
            const QStringList again = shown();
            ASSERT_FALSE(again.isEmpty());
            EXPECT_TRUE(again.back().startsWith(q("information: Шифрование закончено. Исходные файлы удалены")))
                << again.back().toStdString();
            for (int i = 0; i < kFiles; ++i) {
                const std::string file = root + "/f" + std::to_string(i);
                EXPECT_FALSE(exists(file)) << file;
                EXPECT_TRUE(exists(file + ".ciphered")) << file;
                // A copy with its source beside it is recognised as a copy and written anew; taken
                // for a source it would have gained a second extension.
                EXPECT_FALSE(exists(file + ".ciphered.ciphered")) << file;
            }
            // Puts the pauses back for the next case, which again needs a batch slow enough to be
            // stopped.
            files::TestWipeSeams().afterPass = [](int, platform::FileStream&) {
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            };
        }
    }
    // The hook is global to the process, so left in place it would slow the wipes of later tests.
    files::TestWipeSeams() = {};
}
