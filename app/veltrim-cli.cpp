/*
 * Prepares the process, then runs the command-line interface on a writable argv rebuilt from the
 * strings that ProgramArguments returns.
 */
#include "cli/Cli.h"
#include "platform/Arguments.h"
#include "platform/FileOpen.h"
#include "platform/Hardening.h"
#include "platform/Running.h"
#include "shell/Session.h"

#include <string>
#include <vector>

int main(int argc, char** argv)
{
    veltrim::platform::HardenProcess();
    veltrim::platform::MarkProgramRunning();
    veltrim::platform::PrepareProcessForFileWork();
    const veltrim::shell::Session desktop(argv[0]);
    std::vector<std::string> arguments = veltrim::platform::ProgramArguments(argc, argv);
    std::vector<char*> pointers;
    for (auto& argument : arguments) {
        pointers.push_back(argument.data());
    }
    // C promises a null at argv[argc]; the count below comes from arguments, so it leaves this
    // entry out.
    pointers.push_back(nullptr);
    return veltrim::cli::RunCli(static_cast<int>(arguments.size()), pointers.data());
}
