// The path a quick dialog acts on. A header alone, like the extension's, so that the start-up state
// that reads the command line links no batch module.
#pragma once

#include <string>
#include <string_view>

namespace veltrim::files {

// The one path a quick dialog acts on: the joined command line without its final blank.
inline std::string QuickDialogPath(std::string_view commandLinePath)
{
    if (commandLinePath.empty()) {
        return {};
    }
    commandLinePath.remove_suffix(1);
    return std::string(commandLinePath);
}

} // namespace veltrim::files
