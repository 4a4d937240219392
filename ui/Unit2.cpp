#include "ui/Unit2.h"

#include "files/Batch.h"
#include "files/OpenDecrypted.h"
#include "files/PathRules.h"
#include "files/Plausibility.h"
#include "platform/Directory.h"
#include "platform/Error.h"
#include "platform/Paths.h"
#include "shell/AssociatedProgram.h"
#include "startup/Startup.h"
#include "ui/Background.h"
#include "ui/Fields.h"
#include "ui/MessageBoxes.h"
#include "ui/PasswordText.h"
#include "ui/ProgressWindow.h"
#include "ui/SelectionBatches.h"
#include "ui/Unit1.h"

#include <QLabel>
#include <QRadioButton>

namespace veltrim::ui {

TForm2* Form2 = nullptr;
std::string DecryptPath;

TForm2::TForm2(QWidget* parent)
    : QuickDialog("Form2", QStringLiteral("Вельтрим. Расшифровка"), QStringLiteral("Пароль для расшифрования"),
                  QStringLiteral("Расшифровать файл"),
                  {{"RadioButton1", QStringLiteral("Расшифровать и запустить файл")},
                   {"RadioButton2", QStringLiteral("Только расшифровать файл")},
                   {"RadioButton3", QStringLiteral("Расшифровать и удалить шифрованный файл")}},
                  QSize(319, 170), parent)
    , RadioButton1(modeButton(0))
    , RadioButton2(modeButton(1))
    , RadioButton3(modeButton(2))
{
    setFixedSize(size());
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowMinimizeButtonHint
                   | Qt::WindowCloseButtonHint | Qt::WindowSystemMenuHint);
}

void TForm2::showEvent(QShowEvent* event)
{
    FormShow();
    QuickDialog::showEvent(event);
}

void TForm2::FormShow()
{
    if (!startup::SelectedItems.empty()) {
        showSelection(startup::SelectedItems);
        applySubject(Subject::Selection);
        return;
    }
    DecryptPath = files::QuickDialogPath(startup::CommandLinePath);
    if (DecryptPath.find('~') != std::string::npos) {
        DecryptPath = RestoreLongName(DecryptPath);
    }
    showPath(DecryptPath);
    applySubject(SubjectOf(DecryptPath));
}

// A folder is decrypted as the main window's folder batch does: nothing to run, nothing destroyed. A
// selection may have its encrypted files destroyed, but only one file can be opened and waited for.
void TForm2::applySubject(Subject subject)
{
    m_subject = subject;
    const QString oneFileOnly = QStringLiteral("Расшифровать и запустить файл (только для одного файла)");
    switch (subject) {
    case Subject::File:
        retext(QStringLiteral("Расшифровать файл"),
               {QStringLiteral("Расшифровать и запустить файл"), QStringLiteral("Только расшифровать файл"),
                QStringLiteral("Расшифровать и удалить шифрованный файл")});
        break;
    case Subject::Folder:
        retext(QStringLiteral("Расшифровать каталог"),
               {oneFileOnly, QStringLiteral("Только расшифровать каталог"),
                QStringLiteral("Расшифровать и удалить шифрованный файл (не для каталога)")});
        break;
    case Subject::Selection:
        retext(QStringLiteral("Расшифровать выбранное"),
               {oneFileOnly, QStringLiteral("Только расшифровать выбранное"),
                QStringLiteral("Расшифровать выбранное и удалить шифрованные файлы")});
        break;
    }
    RadioButton1->setEnabled(subject == Subject::File);
    RadioButton3->setEnabled(subject != Subject::Folder);
    if (subject != Subject::File) {
        RadioButton2->setChecked(true);
    }
}

void TForm2::DecryptFolder(std::string_view password)
{
    const std::optional<QString> outcome = Form1->DecryptTree(DecryptPath, password, this, progressWindow());
    // A folder that came out as it should needs no word; anything else is told.
    if (outcome && *outcome != QStringLiteral("Файлы расшифрованы.")) {
        ShowInformation(this, *outcome);
    }
}

std::string TForm2::RestoreLongName(const std::string& path)
{
    return files::RestoreLongName(path);
}

SingleDecryption TForm2::QuickDecrypt(std::string_view password, AfterDecryption after)
{
    // The first mode never replaces a file: a plain file of that name is a copy the user kept.
    const bool toFreeName = after == AfterDecryption::Open;
    const std::string plain =
        toFreeName ? files::FreePlainName(DecryptPath) : files::StripCipheredExtension(DecryptPath);
    return DecryptAsking(
        this, DecryptPath, plain, after, [&](const std::string& destination, const files::OutputCheck& check) {
            files::Transformed copy;
            runWithProgress(files::Step::Decrypt, DecryptPath, [&](const files::ProgressCallback& progress) {
                copy = toFreeName ? files::DecryptToFreeName(DecryptPath, password, progress, check)
                                  : files::DecryptFile(DecryptPath, destination, password, progress, nullptr, check);
            });
            return copy;
        });
}

bool TForm2::StartAssociatedExe(const std::string& FileName, std::uint32_t& ExitCode)
{
    platform::ProgramRun run;
    RunKeepingPainted([&] { run = shell::RunAssociatedProgramAndWait(FileName); });
    ExitCode = run.exitCode;
    return run.started;
}

void TForm2::PDJXPButton2Click()
{
    if (JvEdit4->text().isEmpty()) {
        // An empty password copies the file unchanged; the user is told, then it goes on.
        ShowInformation(this, QStringLiteral("Не указан пароль"));
    }
    const auto password = PasswordBytes(JvEdit4->text());

    if (m_subject == Subject::Folder) {
        DecryptFolder(password->view());
        accept();
        return;
    }
    if (m_subject == Subject::Selection) {
        DecryptSelection(this, progressWindow(), startup::SelectedItems, password->view(), RadioButton3->isChecked());
        accept();
        return;
    }
    // Where the user declined a decryption that looks like a wrong password's, nothing was done, and
    // the dialog stays for another password.
    const auto anotherTry = [this](const SingleDecryption& done) {
        if (done.copy || done.declined == files::Doubt::DiffersFromExisting) {
            return false;
        }
        JvEdit4->clear();
        JvEdit4->setFocus();
        return true;
    };
    if (RadioButton1->isChecked()) {
        const SingleDecryption done = QuickDecrypt(password->view(), AfterDecryption::Open);
        if (anotherTry(done)) {
            return;
        }
        if (done.copy) {
            runAndEncryptAgain(done.copy->destination, password->view());
            return;
        }
    }
    if (RadioButton2->isChecked()) {
        const SingleDecryption done = QuickDecrypt(password->view(), AfterDecryption::Keep);
        // What came out as it should needs no word; a copy under a new name or one that looks random
        // is told.
        if (done.copy && (done.beside || done.findings.likeness == files::Likeness::Random)) {
            ShowInformation(this, SingleOutcomeText(done));
        }
    }
    if (RadioButton3->isChecked()) {
        // The only encrypted copy is destroyed only after a decryption that looks right, or that the
        // user took as it is: a wrong password's random bytes never lead to it.
        const SingleDecryption done = QuickDecrypt(password->view(), AfterDecryption::DestroyEncrypted);
        if (anotherTry(done)) {
            return;
        }
        if (done.copy) {
            Form1->WipeFile(*done.copy, progressWindow());
            Form1->ShowNotices(this);
        }
    }
    accept();
}

// The hidden phase: no window is shown while the associated program runs. It ends when the user's
// work with the file is over: when the program returned at once (an instance that was already
// running took the file over), or left no process to wait for, or still has the file open, the user
// is asked to finish first. An error here must not leave an invisible process behind: it is shown,
// and the program ends with the plain file in place.
void TForm2::runAndEncryptAgain(const std::string& plain, std::string_view password)
{
    hide();
    const QString shownPlain = QString::fromStdString(platform::ShownPath(plain));
    try {
        files::ProgramSteps steps;
        steps.start = [](const std::string& file) {
            platform::ProgramRun run;
            RunKeepingPainted([&] { run = shell::RunAssociatedProgramAndWait(file); });
            return run;
        };
        steps.run = [](const std::function<void()>& work) { RunKeepingPainted(work); };
        steps.noProgram = [this](const std::string& file) {
            ShowInformation(this, QStringLiteral("Нет программы, связанной с файлами этого типа: \"")
                                      + QString::fromStdString(file) + QStringLiteral("\""));
        };
        steps.awaitUser = [this, &shownPlain](const std::string&) {
            ShowInformation(this, QStringLiteral("Расшифрованный файл \"") + shownPlain
                                      + QStringLiteral("\" открыт для работы. Когда закончите, сохраните изменения, "
                                                       "закройте файл и нажмите OK: он будет снова зашифрован, "
                                                       "а расшифрованная копия уничтожена."));
        };
        steps.closedElsewhere = [this, &shownPlain](const std::string&) {
            return AskConfirmation(this, QStringLiteral("Файл \"") + shownPlain
                                             + QStringLiteral("\" всё ещё открыт в другой программе, и уничтожить его "
                                                              "нельзя. Закройте его там и нажмите «Да». «Нет» — "
                                                              "зашифровать файл как есть и оставить расшифрованную "
                                                              "копию на диске."));
        };
        const std::string encrypted = files::ReencryptionTarget(DecryptPath);
        const files::EncryptedAgain done = files::RunProgramAndEncryptAgain(plain, encrypted, password, steps);
        if (done.plainKept) {
            ShowInformation(this, QStringLiteral("Файл зашифрован снова. Расшифрованный файл остался на диске: ")
                                      + shownPlain);
        } else {
            Form1->NoticeReach(done.reach);
            Form1->ShowNotices(this);
        }
    } catch (const std::exception& e) {
        ShowError(this, QString::fromUtf8(e.what()) + QStringLiteral(". Расшифрованный файл остался на диске: ")
                            + QString::fromStdString(plain));
    }
    accept();
}

} // namespace veltrim::ui
