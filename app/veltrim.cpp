// The program veltrim: the main window without parameters, a quick dialog for the path it is given.
#include "platform/Arguments.h"
#include "platform/FileOpen.h"
#include "platform/Hardening.h"
#include "platform/Running.h"
#include "startup/Startup.h"
#include "ui/Toolkit.h"
#include "ui/Unit1.h"
#include "ui/Unit2.h"
#include "ui/Unit3.h"

#include <QApplication>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

#ifndef _WIN32

QtMessageHandler qtMessageHandler = nullptr;

// Qt ends with an abort when it cannot open a display. The user is told what is missing instead,
// and which program works without one.
void explainMissingDisplay(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (type != QtFatalMsg) {
        qtMessageHandler(type, context, message);
        return;
    }
    std::fputs("veltrim: не удалось открыть графический дисплей (проверьте переменные DISPLAY и "
               "WAYLAND_DISPLAY). Без графики работает программа командной строки veltrim-cli.\n",
               stderr);
    std::_Exit(1);
}
#endif

} // namespace

int main(int argc, char** argv)
{
    using namespace veltrim;
    platform::HardenProcess();
    platform::MarkProgramRunning();

    // Not Qt's argv on Windows: its entry point converts through the ANSI code page, which cannot
    // spell every name that Explorer passes.
    const std::vector<std::string> arguments = platform::ProgramArguments(argc, argv);
    if (!arguments.empty()) {
        startup::ProgramParameters.assign(arguments.begin() + 1, arguments.end());
    }

    // Qt sees no parameters: they are paths, and a file named like a Qt option must not change the
    // program's behaviour.
    int qtArgc = 1;
#ifndef _WIN32
    qtMessageHandler = qInstallMessageHandler(explainMissingDisplay);
#endif
    ui::StayOffAMissingSessionBus();
    QApplication application(qtArgc, argv);
#ifndef _WIN32
    qInstallMessageHandler(qtMessageHandler);
#endif
    QApplication::setApplicationName(QStringLiteral("veltrim"));
    QApplication::setDesktopFileName(QString::fromLatin1(startup::kApplicationId));
    platform::PrepareProcessForFileWork();
    ui::KeepToolkitSettingsOutOfHome();
    QApplication::setWindowIcon(ui::ProgramIcon());
    ui::TakeTheSystemDialogFace();
    ui::InstallToolkitTranslations(application);

    ui::TForm1 form1;
    ui::Form1 = &form1;
    ui::TForm2 form2;
    ui::Form2 = &form2;
    ui::TForm3 form3;
    ui::Form3 = &form3;

    if (!form1.FormShow()) {
        return 0;
    }
    form1.show();
    return QApplication::exec();
}
