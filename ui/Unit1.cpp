#include "ui/Unit1.h"

#include "app/Startup.h"
#include "platform/Paths.h"
#include "ui/Unit2.h"
#include "ui/Unit3.h"

namespace veltrim::ui {

TForm1* Form1 = nullptr;

TForm1::TForm1(QWidget* parent)
    : QMainWindow(parent)
{
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QString::fromUtf8(app::kApplicationTitle));
    FormCreate();
}

void TForm1::FormCreate()
{
    app::MenuCommand = app::BuildMenuCommand(platform::RunningProgramPath());
}

bool TForm1::FormShow()
{
    app::CommandLinePath = app::JoinCommandLine(app::ProgramParameters);
    switch (app::ChooseStartMode(app::CommandLinePath)) {
    case app::StartMode::Window:
        return true;
    case app::StartMode::DecryptionDialog:
        Form2->exec();
        break;
    case app::StartMode::EncryptionDialog:
        Form3->exec();
        break;
    }
    close();
    return false;
}

} // namespace veltrim::ui
