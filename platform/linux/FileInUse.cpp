#include "platform/FileInUse.h"

#include <cerrno>
#include <csignal>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace veltrim::platform {

namespace {

// Whether a process other than this one has a descriptor open on the file (device, inode), read
// from /proc: for file systems that grant no leases.
bool openInSomeProcess(dev_t device, ino_t inode)
{
    DIR* processes = ::opendir("/proc");
    if (processes == nullptr) {
        return false;
    }
    const std::string self = std::to_string(::getpid());
    bool found = false;
    while (!found) {
        const dirent* process = ::readdir(processes);
        if (process == nullptr) {
            break;
        }
        if (process->d_name[0] < '1' || process->d_name[0] > '9' || self == process->d_name) {
            continue;
        }
        const std::string folder = std::string("/proc/") + process->d_name + "/fd";
        DIR* descriptors = ::opendir(folder.c_str());
        if (descriptors == nullptr) {
            continue; // gone meanwhile, or another user's
        }
        while (const dirent* entry = ::readdir(descriptors)) {
            struct stat target = {};
            if (entry->d_name[0] != '.' && ::fstatat(::dirfd(descriptors), entry->d_name, &target, 0) == 0
                && target.st_dev == device && target.st_ino == inode) {
                found = true;
                break;
            }
        }
        ::closedir(descriptors);
    }
    ::closedir(processes);
    return found;
}

} // namespace

bool IsFileOpenElsewhere(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        return errno == EWOULDBLOCK; // another process holds a lease on it
    }
    // A write lease is granted only while no other descriptor is open on the file. Held for a
    // moment, it is announced to a process that opens the file meanwhile by SIGURG, which is ignored.
    ::fcntl(fd, F_SETSIG, SIGURG);
    bool open = false;
    if (::fcntl(fd, F_SETLEASE, F_WRLCK) == 0) {
        ::fcntl(fd, F_SETLEASE, F_UNLCK);
    } else if (errno == EAGAIN) {
        open = true;
    } else {
        struct stat status = {};
        open = ::fstat(fd, &status) == 0 && openInSomeProcess(status.st_dev, status.st_ino);
    }
    ::close(fd);
    return open;
}

} // namespace veltrim::platform
