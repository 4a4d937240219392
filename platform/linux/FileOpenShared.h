// What the Linux backends of FileOpen.h share: how a regular file is opened and held, and where its
// folder is.
#pragma once

#include "platform/Paths.h"
#include "platform/linux/NearFolders.h"
#include "platform/linux/ReachablePath.h"

#include <cerrno>
#include <string>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace veltrim::platform {

// A lock or lease conflict reads as the file being busy.
inline constexpr int kBusy = EBUSY;

// The reason given for a path that exists but is no regular file.
inline int notRegularReason(mode_t mode)
{
    return S_ISDIR(mode) ? EISDIR : EINVAL;
}

inline bool lockExclusively(int fd)
{
    while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if (errno != EINTR) {
            return false;
        }
    }
    return true;
}

// Where a path's file is reached from: the folder that this thread's NearFolders holds for it and
// the file's name, or the current folder and the whole path.
struct PathReach {
    int folder;
    std::string name;
};

inline PathReach reachOf(const std::string& path)
{
    std::size_t nameStart = 0;
    if (const int folder = NearFolderOf(path, nameStart); folder >= 0) {
        return {folder, path.substr(nameStart)};
    }
    return {AT_FDCWD, ReachablePath(path).c_str()};
}

// Opens without blocking on a FIFO and checks for a regular file, whose status it leaves in
// `status`; returns the descriptor or -errno. Regular files ignore O_NONBLOCK, so it stays set.
inline int openRegular(const std::string& path, int flags, struct stat& status)
{
    const PathReach reach = reachOf(path);
    const int fd = ::openat(reach.folder, reach.name.c_str(), flags | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        return -errno;
    }
    if (::fstat(fd, &status) != 0) {
        const int reason = errno;
        ::close(fd);
        return -reason;
    }
    if (!S_ISREG(status.st_mode)) {
        ::close(fd);
        return -notRegularReason(status.st_mode);
    }
    return fd;
}

// The folder part of a path, "./" when it has none.
inline std::string folderOf(const std::string& path)
{
    const std::string folder = DirectoryPart(path);
    return folder.empty() ? std::string("./") : folder;
}

} // namespace veltrim::platform
