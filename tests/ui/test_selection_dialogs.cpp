// The quick dialogs on several items selected together in a file manager: one dialog, one password,
// one batch and one summary, and their texts for a folder and for a selection.
#include "QuickDialogFixture.h"

#include "support/FileHelpers.h"
#include "ui/SelectionTexts.h"

#include <QLabel>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

using namespace veltrim;
using test::decryptedContent;
using test::exists;
using test::readFile;
using test::writeFile;
namespace fs = std::filesystem;

namespace {

using SelectionDialogs = test::QuickDialogTest;

// Strong enough that no weak-password question comes, as typed and in code page 1251.
const QString kKeyText = QStringLiteral("ключ-Щ7ы!вЁ2ю");
// The same password as kKeyText, one byte per letter: к is EA, л is EB and so on to ю, FE. The
// literal is split after D9 and after A8 because a hex escape takes in every hex digit that
// follows, so "\xD9" joined to "7" would be read as one escape too large for a char. Change both
// constants together: the dialogs get the text, while the tests encrypt and check with these
// bytes.
const std::string kKey = "\xEA\xEB\xFE\xF7-\xD9"
                         "7\xFB!\xE2\xA8"
                         "2\xFE";

// Collects the mode texts in button order, so that one comparison covers wording, order and number
// of modes.
QStringList modeTexts(const ui::QuickDialog& dialog)
{
    QStringList texts;
    // Buttons are looked up by object name, RadioButton1, RadioButton2 and on, until a name is not
    // found. The numbers must therefore run without a gap: a button after a missing number would
    // not be listed.
    for (int mode = 1; auto* button = dialog.findChild<QRadioButton*>(QStringLiteral("RadioButton%1").arg(mode));
         ++mode) {
        texts << button->text();
    }
    return texts;
}

} // namespace

// The dialog names what it works on: a file, a folder («каталог», as the main window's pages), or a
// selection with how many files and folders it holds.
TEST_F(SelectionDialogs, TextsNameWhatTheDialogWorksOn)
{
    writeFile(path("one.txt"), "one");
    writeFile(path("two.txt"), "two");
    writeFile(path("folder/three.txt"), "three");
    // The .ciphered files hold plain words here. The dialogs are only opened and closed in this
    // test, so nothing has to decrypt.
    writeFile(path("one.txt.ciphered"), "encrypted one");
    writeFile(path("sealed/four.ciphered"), "encrypted four");
    // Both selections mix files with a folder, so the heading has to count the two kinds apart:
    // two files and one folder here, one and one below.
    const std::vector<std::string> plainSelection = {path("one.txt"), path("two.txt"), path("folder")};
    const std::vector<std::string> encryptedSelection = {path("one.txt.ciphered"), path("sealed")};
    // clang-format off
    const struct { const char* name; bool decryption; std::vector<std::string> items; const char* heading;
                   // A null heading marks a case with a single item: it decides below how the
                   // dialog is opened and which tooltip is expected. The list of enabled flags
                   // runs parallel to the mode texts, first flag for RadioButton1.
                   const char* button; QStringList modes; QList<bool> enabled; } cases[] = {
        {"encryption, file",      false, {path("one.txt")}, nullptr, "Шифровать файл",
         {"Только шифровать файл", "Шифровать и удалить исходный файл"}, {true, true}},
        {"encryption, folder",    false, {path("folder")}, nullptr, "Шифровать каталог",
         {"Только шифровать каталог", "Шифровать каталог и удалить исходные файлы"}, {true, true}},
        {"encryption, selection", false, plainSelection, "Выбрано: 2 файла и 1 каталог", "Шифровать выбранное",
         {"Только шифровать выбранное", "Шифровать выбранное и удалить исходные файлы"}, {true, true}},
        {"decryption, file",      true,  {path("one.txt.ciphered")}, nullptr, "Расшифровать файл",
         {"Расшифровать и запустить файл", "Только расшифровать файл", "Расшифровать и удалить шифрованный файл"},
         {true, true, true}},
        {"decryption, folder",    true,  {path("sealed")}, nullptr, "Расшифровать каталог",
         {"Расшифровать и запустить файл (только для одного файла)", "Только расшифровать каталог",
          "Расшифровать и удалить шифрованный файл (не для каталога)"}, {false, true, false}},
        {"decryption, selection", true,  encryptedSelection, "Выбрано: 1 файл и 1 каталог", "Расшифровать выбранное",
         {"Расшифровать и запустить файл (только для одного файла)", "Только расшифровать выбранное",
          "Расшифровать выбранное и удалить шифрованные файлы"}, {false, true, true}},
    };
    // clang-format on
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ui::QuickDialog* dialog = nullptr;
        if (c.decryption) {
            // form2 is the decryption dialog and form3 the encryption one.
            dialog = c.heading != nullptr ? &openSelection(form2, c.items) : &open(form2, c.items);
        } else {
            dialog = c.heading != nullptr ? &openSelection(form3, c.items) : &open(form3, c.items);
        }
        EXPECT_EQ(dialog->Button1->text(), QString::fromUtf8(c.button));
        EXPECT_EQ(modeTexts(*dialog), c.modes);
        // The flags count from 0 and the button names from 1, hence mode + 1 in the lookup and in
        // the failure messages.
        for (int mode = 0; mode < c.enabled.size(); ++mode) {
            auto* button = dialog->findChild<QRadioButton*>(QStringLiteral("RadioButton%1").arg(mode + 1));
            EXPECT_EQ(button->isEnabled(), c.enabled[mode]) << mode + 1;
            // Every text is seen whole.
            EXPECT_GE(button->width(), button->sizeHint().width()) << mode + 1;
        }
        EXPECT_GE(dialog->Button1->width(), dialog->Button1->sizeHint().width());
        if (c.heading != nullptr) {
            EXPECT_EQ(dialog->JvLabel3->text(), QString::fromUtf8(c.heading));
            QStringList each;
            // The tooltip of a selection lists the full paths, one to a line, in the order in
            // which they were passed.
            for (const std::string& item : c.items) {
                each << QString::fromStdString(item);
            }
            EXPECT_EQ(dialog->JvLabel3->toolTip(), each.join(u'\n'));
        } else {
            EXPECT_EQ(dialog->JvLabel3->toolTip(), QString::fromStdString(c.items.front()));
        }
        dialog->close();
    }
}

// Checks the Russian plural forms, which follow the last digit except for numbers ending in 11 to
// 14: 21 takes "файл" like 1, while 11 and 112 take "файлов" and 14 takes "каталогов". A kind with
// a count of zero is left out of the text, and "и" joins the two kinds only when both are present.
TEST(SelectionTexts, CountTheItemsInRussian)
{
    // clang-format off
    const struct { std::size_t files, folders; const char* text; } cases[] = {
        {1, 0, "1 файл"},   {2, 0, "2 файла"},   {5, 0, "5 файлов"},  {11, 0, "11 файлов"}, {21, 0, "21 файл"},
        {22, 0, "22 файла"}, {112, 0, "112 файлов"}, {0, 1, "1 каталог"}, {0, 3, "3 каталога"}, {0, 14, "14 каталогов"},
        {3, 1, "3 файла и 1 каталог"}, {1, 25, "1 файл и 25 каталогов"},
    };
    // clang-format on
    for (const auto& c : cases) {
        EXPECT_EQ(ui::ItemCountText({c.files, c.folders}), QString::fromUtf8(c.text));
    }
}

// One password, one batch, one summary for every item; a file's earlier output selected with it is
// replaced without a question, other encrypted items are encrypted again only after one.
TEST_F(SelectionDialogs, EncryptionWorksOnEveryItemInOneBatch)
{
    const QString destroy = QStringLiteral("question: Шифрование закончено. Удалить исходные файлы?");
    // The count of 1 is the single sealed.ciphered that a case with withEncrypted adds to the
    // selection.
    const QString again = QStringLiteral("question: Среди выбранного есть уже зашифрованные файлы (.ciphered): 1. Они "
                                         "будут зашифрованы ещё раз. Продолжить?");
    struct Case {
        const char* name;
        int mode;
        bool withEarlierOutput; // "a b.txt.ciphered" from an earlier run is selected too
        bool withEncrypted; // an encrypted file of its own is selected
        // Replies to the yes-or-no questions, handed to the fixture's messages before the button
        // is pressed. The list is empty where no question is expected.
        QList<bool> answers;
        QStringList boxes;
        // What press must return, and also whether the encrypted files must exist afterwards. It
        // is false only where the user declines to encrypt again.
        bool ended;
        bool sourcesKept;
    };
    // clang-format off
    const Case cases[] = {
        {"encrypt only",                   1, false, false, {},           {"information: Шифрование закончено. Зашифровано файлов: 4."}, true, true},
        {"earlier output replaced",        1, true,  false, {},           {"information: Шифрование закончено. Зашифровано файлов: 4."}, true, true},
        {"sources destroyed",              2, false, false, {true},       {destroy, "information: Шифрование закончено. Зашифровано файлов: 4. Исходных файлов удалено: 4."}, true, false},
        {"sources kept",                   2, false, false, {false},      {destroy, "information: Шифрование закончено. Зашифровано файлов: 4. Исходные файлы не удалены."}, true, true},
        {"encrypted again: no",            1, false, true,  {false},      {again}, false, true},
        {"encrypted again: yes",           1, false, true,  {true},       {again, "information: Шифрование закончено. Зашифровано файлов: 5."}, true, true},
    };
    // clang-format on
    int run = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A folder of its own for each case, run0, run1 and on, so that the output of one case is
        // not found as earlier output by the next.
        const std::string folder = path("run" + std::to_string(run++));
        // The names carry what a path can be broken by on its way to the batch: a blank, both
        // kinds of quotes, a dollar sign, Cyrillic letters and a subfolder.
        const std::vector<std::pair<std::string, std::string>> plain = {
            {folder + "/a b.txt", "alpha, with a blank"},
            {folder + "/it's \"q\" $HOME.doc", "beta, quoted"},
            {folder + "/Отчёт 2024.doc", "gamma, Cyrillic"},
            {folder + "/папка/deep.txt", "delta, in a folder"},
        };
        for (const auto& [file, content] : plain) {
            writeFile(file, content);
        }
        // The fourth file is not passed itself, only its folder, so a total of 4 encrypted files
        // shows that the batch went into the folder.
        std::vector<std::string> items = {plain[0].first, plain[1].first, plain[2].first, folder + "/папка"};
        if (c.withEarlierOutput) {
            // The text differs from what encryption would give, so the decryption check below
            // fails if this copy is left in place. The expected total stays 4: the earlier output
            // is not counted as a file to encrypt.
            writeFile(plain[0].first + ".ciphered", "an earlier run's copy");
            items.push_back(plain[0].first + ".ciphered");
        }
        if (c.withEncrypted) {
            // No plain file named "sealed" is beside it, so it is not taken for an earlier output.
            // It brings the question, and after a yes it raises the total from 4 to 5.
            writeFile(folder + "/sealed.ciphered", "encrypted before, kept apart");
            items.push_back(folder + "/sealed.ciphered");
        }
        messages.answers = c.answers;
        form3 = std::make_unique<ui::TForm3>();
        // The assignment above destroys the previous form, so the global pointer has to be moved
        // to the new one before the dialog is used.
        ui::Form3 = form3.get();
        EXPECT_EQ(press(openSelection(form3, items), kKeyText, c.mode), c.ended);
        EXPECT_EQ(shown(), c.boxes);
        for (const auto& [file, content] : plain) {
            // After a no, nothing of the selection is encrypted, not even the four plain files
            // that the question was not about.
            EXPECT_EQ(exists(file + ".ciphered"), c.ended) << file;
            if (c.ended) {
                EXPECT_EQ(decryptedContent(file + ".ciphered", kKey), content) << file;
            }
            EXPECT_EQ(exists(file), c.sourcesKept) << file;
        }
        // Holds in every case: an earlier output selected with its source is replaced, never
        // encrypted a second time.
        EXPECT_FALSE(exists(plain[0].first + ".ciphered.ciphered"));
        EXPECT_EQ(exists(folder + "/sealed.ciphered.ciphered"), c.withEncrypted && c.ended);
    }
}

// What the batch refused is counted with its reason in the one summary, and the rest is done.
TEST_F(SelectionDialogs, TheSummaryCountsWhatWasRefusedAndWhy)
{
    // Four items with three outcomes: long.txt is encrypted and destroyed, "short" with its 4
    // bytes is under the limit of 8, and the link and the home folder are refused. The summary
    // must account for them as 1, 1 and 2.
    writeFile(path("long.txt"), "long enough to hide");
    writeFile(path("short"), "tiny");
    fs::create_symlink(path("long.txt"), path("link"));
    // HOME has to be set, since a std::string cannot be built from a null pointer.
    const std::string home = std::getenv("HOME");
    writeFile(home + "/kept.txt", "the home folder is never destroyed");
    messages.answers = {true};
    // The batch counts as ended although some items were refused, so press returns true.
    EXPECT_TRUE(press(openSelection(form3, {path("long.txt"), path("short"), path("link"), home}), kKeyText, 2));
    const QStringList boxes = shown();
    // An assertion that stops the test, because both boxes are read by index below.
    ASSERT_EQ(boxes.size(), 2) << boxes.join(u'\n').toStdString();
    EXPECT_TRUE(
        boxes[0].startsWith(QStringLiteral("question: Шифрование закончено. Не защищены файлы короче 8 байт: 1")))
        << boxes[0].toStdString();
    const QString summary = boxes[1];
    // Only the beginning is compared, as the refused items and their reasons follow it.
    EXPECT_TRUE(summary.startsWith(QStringLiteral("information: Шифрование закончено. Зашифровано файлов: 1. "
                                                  "Исходных файлов удалено: 1. Не защищены файлы короче 8 байт: 1.")))
        << summary.toStdString();
    EXPECT_TRUE(summary.contains(QStringLiteral("\nНе обработано: 2.\n"))) << summary.toStdString();
    EXPECT_TRUE(summary.contains(QStringLiteral("символическая ссылка"))) << summary.toStdString();
    EXPECT_TRUE(summary.contains(QString::fromStdString(home))) << summary.toStdString();
    EXPECT_FALSE(exists(path("long.txt")));
    EXPECT_TRUE(exists(path("short")));
    // The link's target, long.txt, is gone by now, so this check relies on exists looking at the
    // link itself and not following it.
    EXPECT_TRUE(exists(path("link")));
    EXPECT_EQ(readFile(home + "/kept.txt"), "the home folder is never destroyed");
    EXPECT_FALSE(exists(home + "/kept.txt.ciphered"));
    fs::remove(home + "/kept.txt");
}

// Every encrypted item is decrypted in one batch; the third mode destroys the encrypted files only of
// decryptions that look right, and one question covers every doubtful one.
TEST_F(SelectionDialogs, DecryptionWorksOnEveryItemInOneBatch)
{
    // The count of 3 takes in the file inside the folder, so one question stands for the whole
    // batch and not for one selected item.
    const QString doubtful = QStringLiteral(
        "question, No by default: Файлов оставлено как были: 3. Расшифровка каждого из них похожа на случайные байты "
        "или слишком коротка, чтобы судить, верен ли пароль. Их шифрованные файлы не удалены. Всё равно расшифровать "
        "их и удалить шифрованные файлы?");
    struct Case {
        const char* name;
        int mode;
        // Only a marker: "right" stands for kKeyText, any other word for a password that does not
        // fit.
        const char* password;
        QList<bool> answers;
        QStringList boxes;
        bool decrypted;
        bool encryptedKept;
    };
    // clang-format off
    const Case cases[] = {
        {"decrypt only",            2, "right", {},      {"information: Файлы расшифрованы."}, true, true},
        {"decrypt and destroy",     3, "right", {},      {"information: Файлы расшифрованы. Шифрованных файлов удалено: 3."}, true, false},
        {"wrong password: kept",    3, "wrong", {false}, {doubtful, "information: Файлы не расшифрованы. Оставлены как были по вашему выбору: 3. Шифрованных файлов удалено: 0."}, false, true},
    };
    // clang-format on
    int run = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string folder = path("run" + std::to_string(run++));
        // Long readable contents, over 600 bytes each, so that with the right password the result
        // is neither too short to judge nor like random bytes, and no question comes.
        const std::vector<std::pair<std::string, std::string>> plain = {
            {folder + "/a b.txt", std::string(600, 'a') + " and a line of text to read\n"},
            {folder + "/Отчёт 2024.doc", std::string(700, 'b') + " with another line of text\n"},
            {folder + "/папка/deep.txt", std::string(800, 'c') + " deep in a folder\n"},
        };
        for (const auto& [file, content] : plain) {
            // The source is encrypted from a side name and then removed. The plain name stays
            // free, so a file found there after the run can only come from the decryption.
            writeFile(file + ".source", content);
            files::EncryptFile(file + ".source", file + ".ciphered", kKey);
            fs::remove(file + ".source");
        }
        messages.answers = c.answers;
        form2 = std::make_unique<ui::TForm2>();
        ui::Form2 = form2.get();
        ui::TForm2& dialog =
            openSelection(form2, {plain[0].first + ".ciphered", plain[1].first + ".ciphered", folder + "/папка"});
        // True is expected for the wrong password too: declining to decrypt the doubtful files
        // still ends the batch with a summary, unlike the no in the encryption test.
        EXPECT_TRUE(
            press(dialog, c.password == std::string("right") ? kKeyText : QStringLiteral("неверный-Ж8"), c.mode));
        EXPECT_EQ(shown(), c.boxes);
        for (const auto& [file, content] : plain) {
            // With the wrong password and a no, nothing may be left under the plain name, and the
            // encrypted file must still be there.
            EXPECT_EQ(exists(file), c.decrypted) << file;
            if (c.decrypted) {
                EXPECT_EQ(readFile(file), content) << file;
            }
            EXPECT_EQ(exists(file + ".ciphered"), c.encryptedKept) << file;
        }
    }
}

// A question asked of one differing plain file comes with an answer for the rest of the selection.
TEST_F(SelectionDialogs, AnAnswerForOneFileHoldsForTheRest)
{
    std::vector<std::string> items;
    for (const char* name : {"one.txt", "two.txt", "three.txt"}) {
        const std::string file = path(name);
        writeFile(file + ".source", std::string(500, 'p') + " what the encrypted file holds\n");
        files::EncryptFile(file + ".source", file + ".ciphered", kKey);
        fs::remove(file + ".source");
        // Differs from what the encrypted file holds, so decryption meets an existing file that it
        // may not replace without asking.
        writeFile(file, "an edited plain copy");
        items.push_back(file + ".ciphered");
    }
    // One answer for three differing files: Replace, with true extending it to the rest. Asking
    // about each file would give four boxes instead of the two expected below.
    messages.choices = {{ui::ExistingFileChoice::Replace, true}};
    EXPECT_TRUE(press(openSelection(form2, items), kKeyText, 2));
    const QStringList boxes = shown();
    ASSERT_EQ(boxes.size(), 2) << boxes.join(u'\n').toStdString();
    EXPECT_TRUE(boxes[0].startsWith(QStringLiteral("choice: "))) << boxes[0].toStdString();
    EXPECT_EQ(boxes[1], QStringLiteral("information: Файлы расшифрованы."));
    for (const char* name : {"one.txt", "two.txt", "three.txt"}) {
        // All three must hold the decrypted text, the two that were not asked about as well.
        EXPECT_EQ(readFile(path(name)), std::string(500, 'p') + " what the encrypted file holds\n") << name;
    }
}
