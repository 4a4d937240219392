// Quoting of paths for the programs that read desktop files, shell scripts and XML: each reader gives
// back exactly the bytes that were quoted. Names shown on a terminal keep no control character.
#include "FuzzCheck.h"
#include "GlibReaders.h"
#include "ShellWords.h"

#include "platform/Paths.h"
#include "platform/QuotedName.h"
#include "shell/MenuEntry.h"
#include "shell/linux/DesktopEntry.h"

#include <glib.h>

using namespace veltrim;
using fuzz::require;

namespace {

// The blank in this name shows whether a launcher passes the file for %f as one argument instead
// of splitting it.
const std::string kChosenFile = "/home/user/chosen file.ciphered";

void checkExecLine(const std::string& path)
{
    // Only the path is quoted; %f stays outside the quotes as a word of its own, to be replaced at
    // launch.
    const std::string exec = shell::QuoteDesktopExecArgument(path) + " %f";
    require(shell::SplitDesktopExec(exec) == std::vector<std::string>{path, "%f"},
            "splitting an Exec line gives back the quoted argument");
    // The split above must hold for any path, the readings below only for those IsLaunchablePath
    // accepts.
    if (!shell::IsLaunchablePath(path)) {
        return;
    }
    // Two layers are written, the Exec quoting inside and the string escaping outside. GLib takes
    // off the outer one here, and LaunchArguments then works on the inner one.
    const auto value = fuzz::KeyFileString("[Desktop Entry]\nExec=" + shell::EscapeDesktopString(exec) + "\n",
                                           "Desktop Entry", "Exec");
    require(value == exec, "GLib reads the Exec value as it was written");
    require(fuzz::LaunchArguments(*value, kChosenFile) == std::vector<std::string>{path, kChosenFile},
            "a launcher runs the program at the path with the chosen file");

    // DirectoryPart keeps the last slash, so for /opt/x/tool the first word must be
    // /opt/x/veltrim.
    const std::string command = shell::BuildMenuCommand(path);
    const auto arguments = shell::SplitDesktopExec(command);
    require(!arguments.empty() && arguments.front() == platform::DirectoryPart(path) + "veltrim",
            "the menu command names the program beside the given one");
}

void checkDesktopString(const std::string& value)
{
    // Readers drop a leading form feed or vertical tab, for which the format has no escape.
    if (!g_utf8_validate(value.data(), static_cast<gssize>(value.size()), nullptr) || value.starts_with('\f')
        || value.starts_with('\v')) {
        return;
    }
    // An empty value is checked too and must come back empty.
    require(fuzz::KeyFileString("[Desktop Entry]\nName=" + shell::EscapeDesktopString(value) + "\n", "Desktop Entry",
                                "Name")
                == value,
            "GLib reads an escaped string value back unchanged");
}

void checkShellArgument(const std::string& path)
{
    const std::string quoted = shell::QuoteShellArgument(path);
    require(fuzz::ShellWords(quoted) == std::vector<std::string>{path}, "sh -c reads the quoted argument back");
    // A quote left open in the argument would swallow the blank and the word after it, so both
    // neighbours must come back separately.
    require(fuzz::ShellWords("exec " + quoted + " \"$p\"") == std::vector<std::string>{"exec", path, "$p"},
            "the quoted argument stays one word in a command");
    gint argc = 0;
    gchar** argv = nullptr;
    // The order matters: argc and argv are set only when parsing succeeds. On failure argv stays
    // null, which g_strfreev accepts.
    require(g_shell_parse_argv(quoted.c_str(), &argc, &argv, nullptr) && argc == 1 && argv[0] == path,
            "GLib's shell parser reads the quoted argument back");
    g_strfreev(argv);
}

void checkXml(const std::string& text)
{
    // GMarkup takes only UTF-8, so other bytes could not come back whatever the escaping.
    if (!g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr)) {
        return;
    }
    const std::string escaped = shell::EscapeXml(text);
    require(fuzz::MarkupTexts("<name>" + escaped + "</name>", "name") == std::vector<std::string>{text},
            "GMarkup reads escaped text back unchanged");
}

void checkNameForTerminal(const std::string& name)
{
    require(!platform::HasControlCharacters(platform::ShellEscapedName(name)),
            "the escaped form of a name holds no control character");
    // Any byte left in the result that EscapeControls still rewrites would make the second pass
    // differ from the first.
    const std::string shown = platform::EscapeControls(name);
    require(platform::EscapeControls(shown) == shown, "a text escaped for the terminal has nothing left to escape");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // The GLib shell parser gets a C string, which would end at the first NUL and lose the rest of
    // the argument.
    const std::string text = fuzz::withoutNul(std::string_view(reinterpret_cast<const char*>(data), size));
    checkExecLine(text);
    checkDesktopString(text);
    if (!text.empty()) {
        checkShellArgument(text);
    }
    checkXml(text);
    checkNameForTerminal(text);
    return 0;
}
