// mountinfo's lines: blank-separated fields, optional ones up to a lone "-", names escaped.
#include "platform/linux/MountInfo.h"

#include <fstream>
#include <istream>
#include <sstream>

#include <sys/sysmacros.h>

namespace veltrim::platform {

namespace {

// mountinfo writes space, tab, newline and backslash as \ooo.
std::string unescaped(const std::string& field)
{
    const auto octal = [](char c) { return c >= '0' && c <= '7'; };
    std::string out;
    for (std::size_t i = 0; i < field.size(); ++i) {
        if (field[i] == '\\' && i + 3 < field.size() && octal(field[i + 1]) && octal(field[i + 2])
            && octal(field[i + 3])) {
            out += static_cast<char>((field[i + 1] - '0') * 64 + (field[i + 2] - '0') * 8 + (field[i + 3] - '0'));
            i += 3;
        } else {
            out += field[i];
        }
    }
    return out;
}

} // namespace

std::optional<MountEntry> TopmostMount(std::istream& mountinfo, unsigned major, unsigned minor)
{
    std::optional<MountEntry> found;
    const std::string wanted = std::to_string(major) + ":" + std::to_string(minor);
    for (std::string line; std::getline(mountinfo, line);) {
        std::istringstream fields(line);
        std::string id, parent, numbers, root, point;
        fields >> id >> parent >> numbers >> root >> point;
        if (numbers != wanted) {
            continue;
        }
        // Optional fields run up to a lone "-"; then the type, the source and the options.
        std::string field;
        while (fields >> field && field != "-") {}
        MountEntry mount{unescaped(root), unescaped(point), {}, {}};
        std::string source;
        fields >> mount.type >> source >> mount.options;
        found = mount;
    }
    return found;
}

std::optional<MountEntry> MountOf(dev_t device)
{
    std::ifstream info("/proc/self/mountinfo");
    return TopmostMount(info, major(device), minor(device));
}

std::optional<std::string> MountOptionValue(const std::string& options, const std::string& key)
{
    std::istringstream list(options);
    for (std::string option; std::getline(list, option, ',');) {
        if (option.compare(0, key.size() + 1, key + "=") == 0) {
            return unescaped(option.substr(key.size() + 1));
        }
    }
    return std::nullopt;
}

} // namespace veltrim::platform
