/*
 * Decides from the command line what the program starts with. ReadParameters tells one path split
 * at blanks from several selected items, reaching the disk only through the test it is given, for
 * which ItemExistsOnDisk has the right shape. ChooseStartMode then needs nothing but the text of
 * the path. The four variables are shared with the rest of the program; no function here reads or
 * sets them.
 */
#include "startup/Startup.h"

#include "files/CipheredExtension.h"
#include "files/QuickDialogPath.h"
#include "platform/Directory.h"

namespace veltrim::startup {

std::vector<std::string> ProgramParameters;
std::string CommandLinePath;
std::string MenuCommand;
std::vector<std::string> SelectedItems;

std::string JoinCommandLine(const std::vector<std::string>& parameters)
{
    std::string joined;
    for (const auto& parameter : parameters) {
        if (parameter.empty()) {
            // An empty parameter ends the text rather than being skipped: "a", "", "b" gives "a "
            // and b is lost.
            break;
        }
        joined += parameter;
        joined += ' ';
    }
    return joined;
}

Reading ReadParameters(const std::vector<std::string>& parameters, const ItemExists& exists)
{
    if (parameters.size() < 2) {
        return Reading::OnePath;
    }
    for (const auto& parameter : parameters) {
        if (parameter.empty() || !exists(parameter)) {
            return Reading::OnePath;
        }
    }
    // Only a path that the file manager split would be joined: never an item the user did not select
    // without asking.
    const std::string joined = files::QuickDialogPath(JoinCommandLine(parameters));
    return exists(joined) ? Reading::Either : Reading::Selection;
}

bool ItemExistsOnDisk(const std::string& path)
{
    return platform::StatusAt(path).has_value();
}

StartMode ChooseStartMode(std::string_view commandLinePath)
{
    if (commandLinePath.empty()) {
        return StartMode::Window;
    }
    if (commandLinePath.find(files::kCipheredExtension) != std::string_view::npos) {
        return StartMode::DecryptionDialog;
    }
    return StartMode::EncryptionDialog;
}

} // namespace veltrim::startup
