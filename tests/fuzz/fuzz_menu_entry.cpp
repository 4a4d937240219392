// The file-manager entry as written to disk, for a program anywhere: every file manager's reader
// (GLib's key files and Exec expansion, sh for the scripts, GMarkup plus Thunar's own expansion for
// uca.xml) runs exactly that program on the chosen file. Works in a private XDG home.
#include "FuzzCheck.h"
#include "GlibReaders.h"
#include "ShellWords.h"

#include "platform/Error.h"
#include "shell/MenuEntry.h"
#include "shell/linux/DesktopEntry.h"
#include "shell/linux/DesktopFiles.h"
#include "startup/Startup.h"

#include <QDir>
#include <QFile>

#include <cstdlib>

using namespace veltrim;
using fuzz::require;

namespace {

const std::string kChosenFile = "/home/user/chosen file.ciphered";

std::string readFile(const QString& path)
{
    QFile file(path);
    require(file.open(QIODevice::ReadOnly), "the entry's file was written");
    return file.readAll().toStdString();
}

void checkKeyFile(const QString& path, const char* group, const std::string& program)
{
    const auto exec = fuzz::KeyFileString(readFile(path), group, "Exec");
    require(exec.has_value(), "GLib reads the Exec value");
    require(fuzz::LaunchArguments(*exec, kChosenFile) == std::vector<std::string>{program, kChosenFile},
            "the file manager runs the program on the chosen file");
}

// A script runs the program on each item: some line is the program, quoted, and the item's variable.
void checkScript(const QString& path, const std::string& program)
{
    const std::string script = readFile(path);
    bool found = false;
    for (const auto& line : fuzz::ShellLines(script)) {
        const auto words = fuzz::ShellWords(line);
        found = found
                || (words && words->size() >= 2 && (*words)[words->size() - 2] == program
                    && words->back().starts_with("$"));
    }
    require(found, "the script runs the program with the item");
}

// Thunar reads uca.xml with GMarkup, replaces %F by the quoted files (here one) and %% by %, and runs
// the line through the shell.
void checkThunar(const std::string& program)
{
    const auto commands = fuzz::MarkupTexts(readFile(shell::ConfigHome() + "/Thunar/uca.xml"), "command");
    require(commands && commands->size() == 1, "GMarkup reads the one action's command");
    std::string line;
    const std::string& command = commands->front();
    for (std::size_t i = 0; i < command.size(); ++i) {
        if (command[i] == '%' && i + 1 < command.size()) {
            const char code = command[++i];
            require(code == '%' || code == 'F', "no field code but %F and %%");
            line += code == '%' ? std::string("%") : shell::QuoteShellArgument(kChosenFile);
        } else {
            line += command[i];
        }
    }
    require(fuzz::ShellWords(line) == std::vector<std::string>{program, kChosenFile},
            "sh runs the program on the chosen file");
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    const std::string root = fuzz::PrivateFolder();
    ::setenv("HOME", (root + "/home").c_str(), 1);
    ::setenv("XDG_DATA_HOME", (root + "/data").c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (root + "/config").c_str(), 1);
    ::setenv("XDG_CONFIG_DIRS", (root + "/system").c_str(), 1);
    ::setenv("XDG_DATA_DIRS", (root + "/system").c_str(), 1);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string program = fuzz::withoutNul(std::string_view(reinterpret_cast<const char*>(data), size));
    const std::string command = shell::QuoteDesktopExecArgument(program) + " %F";
    try {
        shell::SetMenuEntry(startup::kMenuKeyName, startup::kMenuCaption, command, true);
    } catch (const Error&) {
        require(!shell::IsLaunchablePath(program), "only a path no launcher can run is refused");
        return 0;
    }
    require(shell::IsLaunchablePath(program), "a path no launcher can run is refused");

    const QString dataHome = shell::DataHome();
    checkKeyFile(dataHome + "/kio/servicemenus/veltrim.desktop", "Desktop Action Korvani-2", program);
    checkKeyFile(dataHome + "/nemo/actions/veltrim.nemo_action", "Nemo Action", program);
    checkKeyFile(dataHome + "/file-manager/actions/veltrim.desktop", "X-Action-Profile main", program);
    for (const QString& folder : {dataHome + "/nautilus/scripts", shell::ConfigHome() + "/caja/scripts"}) {
        for (const QString& script : QDir(folder).entryList(QDir::Files)) {
            checkScript(folder + "/" + script, program);
        }
    }
    checkThunar(program);

    shell::SetMenuEntry(startup::kMenuKeyName, startup::kMenuCaption, command, false);
    return 0;
}
