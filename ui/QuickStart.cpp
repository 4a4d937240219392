#include "ui/QuickStart.h"

#include "files/Batch.h"
#include "files/FolderFiles.h"
#include "files/PathRules.h"
#include "files/Selection.h"
#include "startup/Startup.h"
#include "ui/MessageBoxes.h"
#include "ui/SelectionTexts.h"
#include "ui/Unit2.h"
#include "ui/Unit3.h"

namespace veltrim::ui {

namespace {

// Several items, or the one path their joined text names too: the user says which.
std::optional<startup::Reading> askWhichIsMeant(QWidget* parent, const std::vector<std::string>& items)
{
    const std::string joined = files::QuickDialogPath(startup::CommandLinePath);
    switch (AskAmong(parent, EitherReadingQuestion(items, joined),
                     {QStringLiteral("С выбранным"), QStringLiteral("С одним путём"), QStringLiteral("Отмена")})) {
    case 0: return startup::Reading::Selection;
    case 1: return startup::Reading::OnePath;
    default: return std::nullopt;
    }
}

void showForOnePath()
{
    switch (startup::ChooseStartMode(startup::CommandLinePath)) {
    case startup::StartMode::Window: break;
    case startup::StartMode::DecryptionDialog: Form2->exec(); break;
    case startup::StartMode::EncryptionDialog:
        // A folder of encrypted files only, from the menu entry, is offered their decryption.
        if (files::HoldsOnlyEncryptedFiles(files::QuickDialogPath(startup::CommandLinePath))) {
            Form2->exec();
        } else {
            Form3->exec();
        }
        break;
    }
}

} // namespace

void ShowQuickDialog(QWidget* parent)
{
    const std::vector<std::string>& parameters = startup::ProgramParameters;
    startup::SelectedItems.clear();
    std::optional<startup::Reading> reading = startup::ReadParameters(parameters, startup::ItemExistsOnDisk);
    if (reading == startup::Reading::Either) {
        reading = askWhichIsMeant(parent, parameters);
    }
    if (!reading) {
        return;
    }
    if (*reading == startup::Reading::OnePath) {
        showForOnePath();
        return;
    }
    // ".ciphered" in the text means decryption for one path; a selection is decrypted when every item is
    // encrypted.
    startup::SelectedItems = parameters;
    if (files::AllEncrypted(startup::SelectedItems)) {
        Form2->exec();
    } else {
        Form3->exec();
    }
}

} // namespace veltrim::ui
