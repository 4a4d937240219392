#include "ui/Unit2.h"

#include "files/OpenDecrypted.h"
#include "files/PathRules.h"
#include "platform/AssociatedProgram.h"
#include "platform/Error.h"
#include "startup/Startup.h"
#include "ui/Background.h"
#include "ui/Fields.h"
#include "ui/MessageBoxes.h"
#include "ui/PasswordText.h"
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
}

std::string TForm2::RestoreLongName(const std::string& path)
{
    return files::RestoreLongName(path);
}

files::Transformed TForm2::QuickDecrypt(std::string_view password)
{
    files::Transformed copy;
    RunKeepingPainted([&] { copy = files::DecryptBeside(DecryptPath, password); });
    return copy;
}

bool TForm2::StartAssociatedExe(const std::string& FileName, std::uint32_t& ExitCode)
{
    std::optional<std::uint32_t> status;
    RunKeepingPainted([&] { status = platform::RunAssociatedProgramAndWait(FileName); });
    ExitCode = status.value_or(0);
    return status.has_value();
}

void TForm2::PDJXPButton2Click()
{
    if (JvEdit4->text().isEmpty()) {
        // An empty password copies the file unchanged; the user is told, then it goes on.
        ShowInformation(this, QStringLiteral("Не указан пароль"));
    }
    const auto password = PasswordBytes(JvEdit4->text());

    if (RadioButton1->isChecked()) {
        const std::string plain = QuickDecrypt(password->view()).destination;
        runAndEncryptAgain(plain, password->view());
        return;
    }
    if (RadioButton2->isChecked()) {
        QuickDecrypt(password->view());
    }
    if (RadioButton3->isChecked()) {
        Form1->WipeFile(QuickDecrypt(password->view()));
    }
    accept();
}

// The hidden phase: no window is shown while the associated program runs. An error here must not
// leave an invisible process behind: it is shown, and the program ends with the plain file in place.
void TForm2::runAndEncryptAgain(const std::string& plain, std::string_view password)
{
    hide();
    try {
        files::ProgramSteps steps;
        steps.start = [this](const std::string& file) -> std::optional<std::uint32_t> {
            std::uint32_t exitCode = 0;
            return StartAssociatedExe(file, exitCode) ? std::optional(exitCode) : std::nullopt;
        };
        steps.run = RunKeepingPainted;
        steps.noProgram = [this](const std::string& file) {
            ShowInformation(this, QStringLiteral("Нет программы, связанной с файлами этого типа: \"")
                                      + QString::fromStdString(file) + QStringLiteral("\""));
        };
        files::RunProgramAndEncryptAgain(plain, password, steps);
    } catch (const std::exception& e) {
        ShowError(this, QString::fromUtf8(e.what()) + QStringLiteral(". Расшифрованный файл остался на диске: ")
                            + QString::fromStdString(plain));
    }
    accept();
}

} // namespace veltrim::ui
