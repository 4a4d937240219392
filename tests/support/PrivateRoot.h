// A root folder of a test's own for a child process, so that a program told to work on "/" (or left
// to fall back to it) reaches nothing but what the test put there: a mount namespace of the child's
// alone, in which the system's programs and libraries, /etc, /proc and the program's own folder are
// bound read-only into the folder, which then becomes the child's root. The binds go with the child.
#pragma once

#include <cerrno>
#include <cstdio>
#include <string>

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

namespace veltrim::test {

// The child's status when it could not take the private root: no right to make a mount namespace here.
inline constexpr int kNoPrivateRoot = 125;

namespace privateroot {

inline bool writeText(const char* path, const std::string& text)
{
    const int fd = ::open(path, O_WRONLY | O_CLOEXEC);
    const bool written = fd >= 0 && ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    if (fd >= 0) {
        ::close(fd);
    }
    return written;
}

// A namespace of mounts of our own: as root directly, otherwise inside a user namespace where the
// user is root.
inline bool ownMounts()
{
    if (::geteuid() == 0) {
        return ::unshare(CLONE_NEWNS) == 0;
    }
    const std::string uid = std::to_string(::geteuid()), gid = std::to_string(::getegid());
    return ::unshare(CLONE_NEWUSER | CLONE_NEWNS) == 0 && writeText("/proc/self/setgroups", "deny")
           && writeText("/proc/self/uid_map", "0 " + uid + " 1") && writeText("/proc/self/gid_map", "0 " + gid + " 1");
}

// Makes `path` inside the new root what it is outside: the same link, or the folder bound read-only.
// Binds are not recursive: what is mounted below the folder outside stays out.
inline bool reachReadOnly(const std::string& root, const std::string& path)
{
    struct stat outside = {};
    if (::lstat(path.c_str(), &outside) != 0) {
        return true; // nothing of that name on this system
    }
    const std::string inside = root + path;
    if (S_ISLNK(outside.st_mode)) {
        char target[4096];
        const ssize_t length = ::readlink(path.c_str(), target, sizeof target - 1);
        const std::string link(target, static_cast<std::size_t>(length > 0 ? length : 0));
        return length > 0 && (::symlink(link.c_str(), inside.c_str()) == 0 || errno == EEXIST);
    }
    std::string folder;
    for (std::size_t at = 1; at <= path.size(); ++at) {
        if (at == path.size() || path[at] == '/') {
            folder = root + path.substr(0, at);
            if (::mkdir(folder.c_str(), 0755) != 0 && errno != EEXIST) {
                return false;
            }
        }
    }
    return ::mount(path.c_str(), inside.c_str(), nullptr, MS_BIND, nullptr) == 0
           && ::mount(nullptr, inside.c_str(), nullptr, MS_BIND | MS_REMOUNT | MS_RDONLY, nullptr) == 0;
}

} // namespace privateroot

// In a child process: makes `root` its root folder, with `programFolder` reached as well, and `cwd`
// (a path inside the new root) its current folder. Ends the child with kNoPrivateRoot when it cannot.
inline void enterPrivateRoot(const std::string& root, const std::string& programFolder, const std::string& cwd = "/")
{
    bool entered = privateroot::ownMounts() && ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
    for (const char* folder : {"/usr", "/lib", "/lib64", "/lib32", "/bin", "/sbin", "/etc", "/proc"}) {
        entered = entered && privateroot::reachReadOnly(root, folder);
    }
    entered = entered && privateroot::reachReadOnly(root, programFolder) && ::chroot(root.c_str()) == 0
              && ::chdir(cwd.c_str()) == 0;
    if (!entered) {
        std::perror("private root");
        std::fflush(stderr);
        ::_exit(kNoPrivateRoot);
    }
}

} // namespace veltrim::test
