// A file system mounted on a folder of a test's own for the life of the object, in the test's own
// mount namespace; a machine that cannot (no root) leaves it unmounted, and the test skips.
#pragma once

#include <filesystem>
#include <functional>
#include <string>

#include <sys/mount.h>
#include <unistd.h>

namespace veltrim::test {

class ScratchMount {
public:
    // `make` prepares and mounts it on `point`; false when this machine cannot.
    ScratchMount(const std::string& point, const std::function<bool(const std::string& point)>& make)
        : m_point(point)
    {
        std::filesystem::create_directories(point);
        m_mounted = ::geteuid() == 0 && make(point);
    }
    ~ScratchMount()
    {
        if (m_mounted) {
            ::umount2(m_point.c_str(), MNT_DETACH);
        }
    }
    ScratchMount(const ScratchMount&) = delete;
    ScratchMount& operator=(const ScratchMount&) = delete;

    bool mounted() const { return m_mounted; }
    std::string operator/(const std::string& name) const { return m_point + "/" + name; }

private:
    std::string m_point;
    bool m_mounted = false;
};

// Makers for ScratchMount: a small tmpfs, and a bind mount of another folder of the same file system.
inline bool mountTmpfs(const std::string& point)
{
    return ::mount("tmpfs", point.c_str(), "tmpfs", 0, "size=4m") == 0;
}

inline std::function<bool(const std::string&)> bindOf(const std::string& source)
{
    return [source](const std::string& point) {
        return ::mount(source.c_str(), point.c_str(), nullptr, MS_BIND, nullptr) == 0;
    };
}

// An overlay of the folder `lower` under `upper`, with `work` for the overlay's own use and `more` of
// its options (",name=value..."); the two folders it writes to are made here.
inline std::function<bool(const std::string&)> overlayOf(const std::string& lower, const std::string& upper,
                                                         const std::string& work, const std::string& more = {})
{
    return [=](const std::string& point) {
        std::filesystem::create_directories(lower);
        std::filesystem::create_directories(upper);
        std::filesystem::create_directories(work);
        const std::string options = "lowerdir=" + lower + ",upperdir=" + upper + ",workdir=" + work + more;
        return ::mount("overlay", point.c_str(), "overlay", 0, options.c_str()) == 0;
    };
}

} // namespace veltrim::test
