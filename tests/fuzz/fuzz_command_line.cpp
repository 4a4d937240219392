// The command line a file manager passes, and the path rules of the quick dialogs: joining, the
// dialog's path, ".ciphered" stripping and naming, and restoring the stored spelling of a path.
#include "FuzzCheck.h"

#include "files/PathRules.h"
#include "platform/Paths.h"
#include "startup/Startup.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <filesystem>
#include <fstream>

using namespace veltrim;
using fuzz::require;

namespace {

// Removes the extension wherever it stands, one at a time from the front, until none is left.
// Removes one occurrence at a time from the file's own name: folders keep their names.
std::string slowStrip(std::string path)
{
    const std::size_t name = files::FileNameStart(path);
    for (auto at = path.find(files::kCipheredExtension, name); at != std::string::npos;
         at = path.find(files::kCipheredExtension, name)) {
        path.erase(at, files::kCipheredExtension.size());
    }
    return path;
}

// Relative paths are taken in a private folder with a few entries, so that some components exist.
std::string privateFolder;

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    privateFolder = fuzz::PrivateFolder();
    std::filesystem::create_directories(privateFolder + "/Dir/sub.ciphered");
    for (const char* file : {"/a", "/b.ciphered", "/Dir/c d"}) {
        std::ofstream(privateFolder + file);
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    FuzzedDataProvider input(data, size);
    std::vector<std::string> parameters;
    const auto count = input.ConsumeIntegralInRange<std::size_t>(0, 4);
    for (std::size_t i = 0; i < count; ++i) {
        parameters.push_back(fuzz::withoutNul(input.ConsumeRandomLengthString(256)));
    }

    const std::string joined = startup::JoinCommandLine(parameters);
    std::string expected;
    for (const auto& parameter : parameters) {
        if (parameter.empty()) {
            break;
        }
        expected += parameter + ' ';
    }
    require(joined == expected, "the joined command line is every parameter up to an empty one, each with a blank");

    const auto mode = startup::ChooseStartMode(joined);
    require((mode == startup::StartMode::Window) == joined.empty(), "the window opens exactly without parameters");
    require((mode == startup::StartMode::DecryptionDialog)
                == (joined.find(files::kCipheredExtension) != std::string::npos),
            "decryption exactly when the extension appears");

    const std::string path = files::QuickDialogPath(joined);
    require(joined.empty() ? path.empty() : path + ' ' == joined,
            "the dialog's path is the line without its final blank");
    if (!parameters.empty() && !parameters[0].empty()) {
        require(files::QuickDialogPath(startup::JoinCommandLine({parameters[0]})) == parameters[0],
                "one parameter is the dialog's path as it was given");
    }

    const std::string plain = files::StripCipheredExtension(path);
    require(plain == slowStrip(path), "stripping agrees with removing one occurrence at a time");
    require(plain.find(files::kCipheredExtension, files::FileNameStart(plain)) == std::string::npos,
            "nothing left to strip in the name");
    require(plain.substr(0, files::FileNameStart(plain)) == path.substr(0, files::FileNameStart(path)),
            "the folders stay as they are");
    if (path.find(files::kCipheredExtension, files::FileNameStart(path)) != std::string::npos) {
        require(plain != path, "a decryption's output is never its input");
    }
    const std::string encrypted = files::EncryptedName(path);
    require(encrypted != path && encrypted.ends_with(files::kCipheredExtension) && encrypted.starts_with(path),
            "an encryption's output is the input's path with the extension");
    require(files::StripCipheredExtension(encrypted) == plain, "naming then stripping gives the plain name");

    const std::string absolute = path.starts_with('/') ? path : privateFolder + '/' + path;
    require(files::RestoreLongName(absolute) == platform::ExcludeTrailingSeparator(platform::AbsolutePath(absolute)),
            "names are stored as they are spelt here: restoring gives the absolute path");
    return 0;
}
