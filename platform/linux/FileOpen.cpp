#include "platform/FileOpen.h"

#include "platform/Error.h"

#include <cerrno>
#include <csignal>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace veltrim::platform {

namespace {

// A lock or lease conflict reads as the file being busy.
constexpr int kBusy = EBUSY;

// The reason given for a path that exists but is no regular file.
int notRegularReason(mode_t mode)
{
    return S_ISDIR(mode) ? EISDIR : EINVAL;
}

bool lockExclusively(int fd)
{
    while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if (errno != EINTR) {
            return false;
        }
    }
    return true;
}

// Opens without blocking on a FIFO and checks for a regular file; returns the descriptor or -errno.
int openRegular(const std::string& path, int flags, mode_t mode = 0)
{
    const int fd = ::open(path.c_str(), flags | O_CLOEXEC | O_NONBLOCK, mode);
    if (fd < 0) {
        return -errno;
    }
    struct stat status {};
    if (::fstat(fd, &status) != 0) {
        const int reason = errno;
        ::close(fd);
        return -reason;
    }
    if (!S_ISREG(status.st_mode)) {
        ::close(fd);
        return -notRegularReason(status.st_mode);
    }
    // Regular files ignore O_NONBLOCK; clear it all the same so that reads and writes stay plain.
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}

} // namespace

FileStream OpenInputFile(const std::string& path)
{
    const int fd = openRegular(path, O_RDONLY);
    if (fd < 0) {
        throw Error::cannotOpen(path, -fd);
    }
    FileStream file(fd);
    if (!lockExclusively(fd)) {
        throw Error::cannotOpen(path, kBusy);
    }
    return file;
}

FileStream CreateOutputFile(const std::string& path, const FileStream& input)
{
    struct stat inputStatus {};
    if (::fstat(input.descriptor(), &inputStatus) != 0) {
        throw Error::cannotCreate(path, errno);
    }

    // No O_TRUNC here: the file must first be known not to be the input.
    const int fd = openRegular(path, O_RDWR | O_CREAT, inputStatus.st_mode & 0666);
    if (fd < 0) {
        throw Error::cannotCreate(path, -fd);
    }
    FileStream file(fd);

    struct stat outputStatus {};
    if (::fstat(fd, &outputStatus) != 0) {
        throw Error::cannotCreate(path, errno);
    }
    if (outputStatus.st_dev == inputStatus.st_dev && outputStatus.st_ino == inputStatus.st_ino) {
        throw Error::cannotCreate(path, kBusy);
    }
    if (!lockExclusively(fd)) {
        throw Error::cannotCreate(path, kBusy);
    }
    if (::ftruncate(fd, 0) != 0) {
        throw Error::cannotCreate(path, errno);
    }
    return file;
}

FileStream OpenFileForWipe(const std::string& path)
{
    // Look before opening: opening a device or FIFO can have effects of its own.
    struct stat before {};
    if (::lstat(path.c_str(), &before) != 0) {
        throw Error::cannotOpen(path, errno);
    }
    if (S_ISLNK(before.st_mode)) {
        throw Error::cannotOpen(path, ELOOP);
    }
    if (!S_ISREG(before.st_mode)) {
        throw Error::cannotOpen(path, notRegularReason(before.st_mode));
    }

    const int fd = openRegular(path, O_RDWR | O_NOFOLLOW);
    if (fd < 0) {
        throw Error::cannotOpen(path, -fd);
    }
    FileStream file(fd);

    struct stat opened {};
    if (::fstat(fd, &opened) != 0 || opened.st_dev != before.st_dev || opened.st_ino != before.st_ino) {
        throw Error::cannotOpen(path, kBusy); // replaced between the look and the open
    }
    if (!lockExclusively(fd)) {
        throw Error::cannotOpen(path, kBusy);
    }

    // A lease break is announced by a signal, SIGIO by default, which would end the process; SIGURG
    // is ignored unless a handler is installed, and the opener then waits for our close instead.
    ::fcntl(fd, F_SETSIG, SIGURG);
    if (::fcntl(fd, F_SETLEASE, F_WRLCK) != 0 && errno == EAGAIN) {
        throw Error::cannotOpen(path, kBusy);
    }
    // Other failures (a file system without leases, a file of another owner) leave only the lock.
    return file;
}

bool SyncFile(const FileStream& file)
{
    return ::fsync(file.descriptor()) == 0;
}

bool DeleteFile(const std::string& path)
{
    return ::unlink(path.c_str()) == 0;
}

bool RemoveEmptyDirectory(const std::string& path)
{
    return ::rmdir(path.c_str()) == 0;
}

} // namespace veltrim::platform
