/*
 * Encrypts what the program was started with: a selection, a folder or a single file. FormShow
 * settles which of these it is from the startup state and words the dialog to suit; the button
 * handler then checks the password and passes the work to the matching routine. The path lives in
 * startup::CommandLinePath, which FormShow rewrites, so FormShow has to run before the button is
 * used. Folder encryption and the wiping of sources go through Form1, which must exist by then.
 */
#include "ui/Unit3.h"

#include "files/Batch.h"
#include "files/CipherFile.h"
#include "files/FolderFiles.h"
#include "files/PathRules.h"
#include "files/Unprotected.h"
#include "platform/Directory.h"
#include "platform/Paths.h"
#include "startup/Startup.h"
#include "ui/Background.h"
#include "ui/Fields.h"
#include "ui/MessageBoxes.h"
#include "ui/PasswordRepeat.h"
#include "ui/PasswordText.h"
#include "ui/ProgressWindow.h"
#include "ui/SelectionBatches.h"
#include "ui/StrengthMeter.h"
#include "ui/Unit1.h"
#include "ui/UnprotectedTexts.h"

#include <QLabel>
#include <QRadioButton>

#include <optional>

namespace veltrim::ui {

TForm3* Form3 = nullptr;

// The order of the captions fixes the indexes: modeButton(0) only encrypts, modeButton(1) also
// destroys the source, and applySubject passes its captions in the same order. JvEdit4 belongs to
// the base class, which is constructed first, so the strength meter can be given it here.
TForm3::TForm3(QWidget* parent)
    : QuickDialog("Form3", QStringLiteral("Вельтрим. Шифрование"), QStringLiteral("Пароль для шифрования"),
                  QStringLiteral("Шифровать файл"),
                  {{"RadioButton1", QStringLiteral("Только шифровать файл")},
                   {"RadioButton2", QStringLiteral("Шифровать и удалить исходный файл")}},
                  QSize(315, 148), parent)
    , RadioButton1(modeButton(0))
    , RadioButton2(modeButton(1))
    , JvLabel7(new QLabel(QStringLiteral("Повторите пароль"), this))
    , JvEdit5(new PasswordEdit(QStringLiteral("JvEdit5"), this))
    , Strength1(new StrengthMeter(QStringLiteral("Strength1"), JvEdit4, this))
{
    JvLabel7->setObjectName(QStringLiteral("JvLabel7"));
    placeRepeat(JvLabel7, JvEdit5);
    placeUnderPasswords(Strength1);
}

void TForm3::showEvent(QShowEvent* event)
{
    // Goes first, so that the path, the subject and the captions are in place when the base class
    // handles the event.
    FormShow();
    QuickDialog::showEvent(event);
}

// The dialog keeps its path in CommandLinePath itself.
void TForm3::FormShow()
{
    // A selection outranks a path: with even one item here, CommandLinePath is neither read nor
    // changed.
    if (!startup::SelectedItems.empty()) {
        showSelection(startup::SelectedItems);
        applySubject(Subject::Selection);
        return;
    }
    startup::CommandLinePath = files::QuickDialogPath(startup::CommandLinePath);
    // A tilde may mark a short Windows name such as PROGRA~1, but a long name can hold one too, so
    // this test only picks the candidates for restoring.
    if (startup::CommandLinePath.find('~') != std::string::npos) {
        startup::CommandLinePath = RestoreLongName(startup::CommandLinePath);
    }
    showPath(startup::CommandLinePath);
    applySubject(SubjectOf(startup::CommandLinePath));
}

void TForm3::applySubject(Subject subject)
{
    // Kept for the button handler, which takes the selection branch by it and tells the weak
    // password check whether a single file is at stake.
    m_subject = subject;
    switch (subject) {
    case Subject::File:
        retext(QStringLiteral("Шифровать файл"),
               {QStringLiteral("Только шифровать файл"), QStringLiteral("Шифровать и удалить исходный файл")});
        break;
    case Subject::Folder:
        retext(QStringLiteral("Шифровать каталог"), {QStringLiteral("Только шифровать каталог"),
                                                     QStringLiteral("Шифровать каталог и удалить исходные файлы")});
        break;
    case Subject::Selection:
        retext(QStringLiteral("Шифровать выбранное"), {QStringLiteral("Только шифровать выбранное"),
                                                       QStringLiteral("Шифровать выбранное и удалить исходные файлы")});
        break;
    }
}

std::string TForm3::RestoreLongName(const std::string& path)
{
    return files::RestoreLongName(path);
}

files::Transformed TForm3::QuickEncrypt(std::string_view password)
{
    const std::string& path = startup::CommandLinePath;
    // Filled by the callback through a reference, so runWithProgress has to be done with the
    // callback before it returns.
    files::Transformed copy;
    runWithProgress(files::Step::Encrypt, path, [&](const files::ProgressCallback& progress) {
        copy = files::EncryptFile(path, files::EncryptedName(path), password, progress);
    });
    return copy;
}

bool TForm3::EncryptFolder(std::string_view password, bool destroySources)
{
    const std::string& folder = startup::CommandLinePath;
    const QString shown = QString::fromStdString(platform::ShownPath(folder));
    // A file encrypted already would be encrypted once more: never without the user's word.
    if (const auto files = files::CountFolderFiles(folder); files && files->encrypted > 0) {
        if (!AskConfirmation(this, QStringLiteral("В каталоге \"") + shown
                                       + QStringLiteral("\" есть уже зашифрованные файлы (.ciphered): ")
                                       + QString::number(files->encrypted)
                                       + QStringLiteral(". Они будут зашифрованы ещё раз. Продолжить?"))) {
            return false;
        }
    }
    // One batch serves the whole run: EncryptTree works on it, the question and the closing text
    // read its counts, and WipeSourcesOf takes the sources from it.
    files::Batch batch(Form1->batchEvents(progressWindow()),
                       destroySources ? files::Purpose::Destroy : files::Purpose::Copy);
    if (!Form1->EncryptTree(batch, folder, password, destroySources, this, progressWindow())) {
        // True lets the dialog close; it does not say that the run was completed.
        return true;
    }
    // Only the sources of copies that hide their files are offered for destruction.
    const std::optional<QString> question = destroySources ? WipeSourcesQuestion(batch) : std::nullopt;
    // With 3 protected copies and 2 unprotected ones the user is asked about the 3 sources; with 0
    // and 2 there is no question, and only the information below appears.
    if (question && AskConfirmation(this, *question)) {
        if (!Form1->WipeSourcesOf(batch, this, progressWindow())) {
            return true;
        }
        Form1->ShowNotices(this);
    }
    if (const QString unprotected = UnprotectedFilesText(batch, destroySources); !unprotected.isEmpty()) {
        ShowInformation(this, unprotected);
    }
    return true;
}

void TForm3::PDJXPButton2Click()
{
    // An empty password would write a plain copy under an encrypted name.
    if (JvEdit4->text().isEmpty()) {
        ShowInformation(this, QStringLiteral("Не указан пароль шифрования!"));
        return;
    }
    // The source is destroyed only after a password typed twice alike.
    if (!RepeatAgrees(this, JvEdit4, JvEdit5, RadioButton2->isChecked())) {
        return;
    }
    // Asked only where the source is to be destroyed, since the copy is then all that remains.
    // Declining leaves the dialog open with the password selected, ready to be typed over.
    if (RadioButton2->isChecked() && !GoOnWithAWeakPassword(this, *Strength1, m_subject == Subject::File)) {
        JvEdit4->setFocus();
        JvEdit4->selectAll();
        return;
    }
    // Owns the bytes behind each view passed on below, so it has to live until the work is done.
    const auto password = PasswordBytes(JvEdit4->text());

    if (m_subject == Subject::Selection) {
        if (EncryptSelection(this, progressWindow(), startup::SelectedItems, password->view(),
                             RadioButton2->isChecked())) {
            accept();
        }
        return;
    }

    // The kind is read again at the click instead of being taken from m_subject. A path without a
    // status goes on to the single file branch.
    if (const auto status = platform::StatusAt(startup::CommandLinePath);
        status && status->kind == platform::EntryKind::Directory) {
        if (EncryptFolder(password->view(), RadioButton2->isChecked())) {
            accept();
        }
        return;
    }
    const files::Transformed copy = QuickEncrypt(password->view());
    if (files::LeftReadable(copy.sourceIdentity.size)) {
        // Its copy protects nothing: said in either mode, and the source is not offered for destruction.
        ShowInformation(this, UnprotectedFileBox(copy, RadioButton2->isChecked()));
    } else if (RadioButton2->isChecked()) {
        if (AskConfirmation(this, QStringLiteral("Шифрование закончено. Удалить исходный файл?"))) {
            Form1->WipeFile(copy, progressWindow());
            Form1->ShowNotices(this);
        }
    }
    // Reached in both modes, and also when the user has declined to delete the source.
    accept();
}

} // namespace veltrim::ui
