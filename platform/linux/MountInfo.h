// The mounts this process sees, as /proc/self/mountinfo lists them (proc(5)).
#pragma once

#include <iosfwd>
#include <optional>
#include <string>

#include <sys/types.h>

namespace veltrim::platform {

// One line of mountinfo, its names unescaped.
struct MountEntry {
    std::string root; // the folder of the file system mounted here
    std::string point;
    std::string type;
    std::string options; // the file system's own
};

// The topmost mount of the file system numbered `major:minor` among the lines of `mountinfo`: the last
// line that names it, since later mounts cover earlier ones.
std::optional<MountEntry> TopmostMount(std::istream& mountinfo, unsigned major, unsigned minor);

// The topmost mount of the file system on `device`, as this process sees it.
std::optional<MountEntry> MountOf(dev_t device);

// The value of `key=` among comma-separated mount options, unescaped.
std::optional<std::string> MountOptionValue(const std::string& options, const std::string& key);

} // namespace veltrim::platform
