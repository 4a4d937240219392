#include "ui/Unit2.h"

#include "files/Batch.h"
#include "files/OpenDecrypted.h"
#include "files/PathRules.h"
#include "files/Plausibility.h"
#include "platform/AssociatedProgram.h"
#include "platform/Directory.h"
#include "platform/Error.h"
#include "platform/Paths.h"
#include "startup/Startup.h"
#include "ui/Background.h"
#include "ui/Fields.h"
#include "ui/MessageBoxes.h"
#include "ui/PasswordText.h"
#include "ui/ProgressWindow.h"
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
    DecryptPath = files::QuickDialogPath(startup::CommandLinePath);
    if (DecryptPath.find('~') != std::string::npos) {
        DecryptPath = RestoreLongName(DecryptPath);
    }
    showPath(DecryptPath);
    // A folder is decrypted as the main window's folder batch does: nothing to run, nothing destroyed.
    const auto status = platform::StatusAt(DecryptPath);
    m_folder = status && status->kind == platform::EntryKind::Directory;
    RadioButton1->setEnabled(!m_folder);
    RadioButton3->setEnabled(!m_folder);
    if (m_folder) {
        RadioButton2->setChecked(true);
    }
}

void TForm2::DecryptFolder(std::string_view password)
{
    files::Batch batch(Form1->batchEvents(progressWindow()));
    Form1->DecryptTree(batch, DecryptPath, password, this, progressWindow());
}

std::string TForm2::RestoreLongName(const std::string& path)
{
    return files::RestoreLongName(path);
}

files::Transformed TForm2::QuickDecrypt(std::string_view password, bool toFreeName)
{
    files::Transformed copy;
    runWithProgress(files::Step::Decrypt, DecryptPath, [&](const files::ProgressCallback& progress) {
        copy = toFreeName ? files::DecryptToFreeName(DecryptPath, password, progress)
                          : files::DecryptBeside(DecryptPath, password, progress);
    });
    return copy;
}

bool TForm2::StartAssociatedExe(const std::string& FileName, std::uint32_t& ExitCode)
{
    platform::ProgramRun run;
    RunKeepingPainted([&] { run = platform::RunAssociatedProgramAndWait(FileName); });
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

    if (m_folder) {
        DecryptFolder(password->view());
        accept();
        return;
    }
    if (RadioButton1->isChecked()) {
        // A file that already has the plain name (a copy the user kept) is never replaced.
        const std::string plain = QuickDecrypt(password->view(), true).destination;
        runAndEncryptAgain(plain, password->view());
        return;
    }
    if (RadioButton2->isChecked()) {
        QuickDecrypt(password->view());
    }
    if (RadioButton3->isChecked()) {
        // The only encrypted copy is destroyed only after a decryption that looks right: a wrong password
        // gives random bytes, which never take the plain file's place.
        files::Transformed copy;
        runWithProgress(files::Step::Decrypt, DecryptPath, [&](const files::ProgressCallback& progress) {
            copy = files::DecryptFile(DecryptPath, files::StripCipheredExtension(DecryptPath), password->view(),
                                      progress, nullptr, files::RefuseImplausible(DecryptPath));
        });
        Form1->WipeFile(copy, progressWindow());
        Form1->ShowNotices(this);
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
            RunKeepingPainted([&] { run = platform::RunAssociatedProgramAndWait(file); });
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
        const std::string encrypted = files::EncryptedName(files::StripCipheredExtension(DecryptPath));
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
