#include "startup/Startup.h"

#include "files/CipheredExtension.h"

namespace veltrim::startup {

std::vector<std::string> ProgramParameters;
std::string CommandLinePath;
std::string MenuCommand;

std::string JoinCommandLine(const std::vector<std::string>& parameters)
{
    std::string joined;
    for (const auto& parameter : parameters) {
        if (parameter.empty()) {
            break;
        }
        joined += parameter;
        joined += ' ';
    }
    return joined;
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
