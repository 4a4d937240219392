#include "ui/Unit3.h"

#include "files/Batch.h"
#include "files/CipherFile.h"
#include "files/PathRules.h"
#include "platform/Directory.h"
#include "platform/Paths.h"
#include "startup/Startup.h"
#include "ui/Background.h"
#include "ui/Fields.h"
#include "ui/MessageBoxes.h"
#include "ui/PasswordText.h"
#include "ui/ProgressWindow.h"
#include "ui/Unit1.h"

#include <QRadioButton>

namespace veltrim::ui {

TForm3* Form3 = nullptr;

TForm3::TForm3(QWidget* parent)
    : QuickDialog("Form3", QStringLiteral("Вельтрим. Шифрование"), QStringLiteral("Пароль для шифрования"),
                  QStringLiteral("Шифровать файл"),
                  {{"RadioButton1", QStringLiteral("Только шифровать файл")},
                   {"RadioButton2", QStringLiteral("Шифровать и удалить исходный файл")}},
                  QSize(315, 148), parent)
    , RadioButton1(modeButton(0))
    , RadioButton2(modeButton(1))
{
}

void TForm3::showEvent(QShowEvent* event)
{
    FormShow();
    QuickDialog::showEvent(event);
}

// The dialog keeps its path in CommandLinePath itself.
void TForm3::FormShow()
{
    startup::CommandLinePath = files::QuickDialogPath(startup::CommandLinePath);
    if (startup::CommandLinePath.find('~') != std::string::npos) {
        startup::CommandLinePath = RestoreLongName(startup::CommandLinePath);
    }
    showPath(startup::CommandLinePath);
}

std::string TForm3::RestoreLongName(const std::string& path)
{
    return files::RestoreLongName(path);
}

files::Transformed TForm3::QuickEncrypt(std::string_view password)
{
    const std::string& path = startup::CommandLinePath;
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
    files::Batch batch(Form1->batchEvents(progressWindow()),
                       destroySources ? files::Purpose::Destroy : files::Purpose::Copy);
    if (Form1->EncryptTree(batch, folder, password, destroySources, this, progressWindow()) && destroySources
        && AskConfirmation(this, QStringLiteral("Шифрование закончено. Удалить исходные файлы?"))
        && Form1->WipeSourcesOf(batch, this, progressWindow())) {
        Form1->ShowNotices(this);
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
    const auto password = PasswordBytes(JvEdit4->text());

    if (const auto status = platform::StatusAt(startup::CommandLinePath);
        status && status->kind == platform::EntryKind::Directory) {
        if (EncryptFolder(password->view(), RadioButton2->isChecked())) {
            accept();
        }
        return;
    }
    if (RadioButton1->isChecked()) {
        QuickEncrypt(password->view());
    }
    if (RadioButton2->isChecked()) {
        const files::Transformed copy = QuickEncrypt(password->view());
        if (AskConfirmation(this, QStringLiteral("Шифрование закончено. Удалить исходный файл?"))) {
            Form1->WipeFile(copy, progressWindow());
            Form1->ShowNotices(this);
        }
    }
    accept();
}

} // namespace veltrim::ui
