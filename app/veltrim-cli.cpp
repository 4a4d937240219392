#include "cli/Cli.h"
#include "platform/FileOpen.h"

#include <QCoreApplication>

int main(int argc, char** argv)
{
    // The desktop integration uses Qt's paths and processes; the arguments stay ours.
    int qtArgc = 1;
    QCoreApplication application(qtArgc, argv);
    veltrim::platform::PrepareProcessForFileWork();
    return veltrim::cli::RunCli(argc, argv);
}
