// The command line of veltrim-cli: its usage text and what its arguments ask for.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace veltrim::cli {

extern const char* const kUsage;

enum class Command { Encrypt, Decrypt, Wipe, Integrate };

struct Options {
    Command command = Command::Encrypt;
    bool wipeSource = false;
    bool overwrite = false; // a differing plain file is replaced by its decryption
    bool acceptRandom = false; // a decryption that looks random may take a file's place
    bool crossMounts = false;
    bool verbose = false;
    bool remove = false;
    std::optional<int> passwordFd;
    std::optional<std::size_t> jobs; // the most cores the work takes
    std::vector<std::string> items;
    std::vector<std::string> paths;
};

// The options of the arguments after the program's name; throws UsageError for what makes no sense.
Options ParseOptions(const std::vector<std::string>& args);

} // namespace veltrim::cli
