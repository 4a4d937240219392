#include "cli/Cli.h"
#include "platform/FileOpen.h"
#include "shell/Session.h"

int main(int argc, char** argv)
{
    const veltrim::shell::Session desktop(argv[0]);
    veltrim::platform::PrepareProcessForFileWork();
    return veltrim::cli::RunCli(argc, argv);
}
