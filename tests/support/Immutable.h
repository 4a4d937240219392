// Makes a file resist writing and deletion even for root, where the file system allows it.
#pragma once

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

namespace veltrim::test {

// Sets or clears the immutable attribute; false where the file system or the user cannot.
inline bool setImmutable(const std::string& path, bool on)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK);
    if (fd < 0) {
        return false;
    }
    int flags = 0;
    bool ok = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    if (ok) {
        flags = on ? flags | FS_IMMUTABLE_FL : flags & ~FS_IMMUTABLE_FL;
        ok = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    }
    ::close(fd);
    return ok;
}

// A read-only file: mode 0444, and for root, who ignores modes, the immutable attribute as well.
inline bool makeReadOnly(const std::string& path)
{
    ::chmod(path.c_str(), 0444);
    return ::geteuid() != 0 || setImmutable(path, true);
}

// Clears what makeReadOnly set, so the test directory can be removed.
inline void undoReadOnly(const std::string& path)
{
    if (::geteuid() == 0) {
        setImmutable(path, false);
    }
    ::chmod(path.c_str(), 0644);
}

} // namespace veltrim::test
