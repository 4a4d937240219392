#include "platform/FileOpen.h"

#include "platform/Error.h"
#include "platform/linux/Descriptor.h"
#include "platform/linux/FileOpenShared.h"
#include "platform/linux/Overlay.h"
#include "platform/linux/Reach.h"
#include "platform/linux/ReachablePath.h"
#include "platform/linux/StatIdentity.h"

#include <cerrno>
#include <csignal>
#include <string>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace veltrim::platform {

FileToWipe OpenFileForWipe(const std::string& path, FileIdentity& identity)
{
    // Look before opening: opening a device or FIFO can have effects of its own.
    struct stat before = {};
    if (::lstat(ReachablePath(path).c_str(), &before) != 0) {
        throw Error::cannotOpen(path, errno);
    }
    if (S_ISLNK(before.st_mode)) {
        throw Error::cannotOpen(path, ELOOP);
    }
    if (!S_ISREG(before.st_mode)) {
        throw Error::cannotOpen(path, notRegularReason(before.st_mode));
    }

    // The folder the entry is deleted through, taken before the file: an overwritten file must not
    // stay for want of a descriptor. Held as a place only (O_PATH), it needs no permission to list
    // the folder; the file is opened through it, so that the file held is the one in that folder.
    const std::string folderPath = folderOf(path);
    const int directory = ::open(ReachablePath(folderPath).c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (directory < 0) {
        throw Error::cannotOpen(path, errno);
    }
    FileStream folder(directory);
    const std::string name = path.substr(DirectoryPart(path).size());
    RefuseOverlayLowerLayer(directory, name, path);

    // Without blocking, even should a FIFO have taken its place since the look.
    const int fd = ::openat(directory, name.c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        // Another process's lease on the file refuses a non-blocking open: the file is busy.
        throw Error::cannotOpen(path, errno == EWOULDBLOCK ? kBusy : errno);
    }
    FileStream file(fd);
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

    // Read once the file is ours: nobody else can change it from now on.
    struct stat opened = {};
    if (::fstat(fd, &opened) != 0) {
        throw Error::cannotOpen(path, errno);
    }
    if (!S_ISREG(opened.st_mode) || opened.st_dev != before.st_dev || opened.st_ino != before.st_ino) {
        throw Error::cannotOpen(path, kBusy); // replaced between the look and the open
    }
    identity = identityOfStatus(opened);
    const WipeReach reach = ReachOfOverwrite(fd, directory);
    return {std::move(file), std::move(folder), reach};
}

int DeleteOpenFile(const std::string& path, FileToWipe& held, const FileIdentity& identity)
{
    const int directory = DescriptorOf(held.folder);
    const std::string name = path.substr(DirectoryPart(path).size());
    struct stat entry = {};
    int reason = 0;
    if (::fstatat(directory, name.c_str(), &entry, AT_SYMLINK_NOFOLLOW) != 0) {
        reason = errno;
    } else if (!identityOfStatus(entry).sameFile(identity)) {
        reason = kBusy; // the name now stands for another file, which stays
    } else if (::unlinkat(directory, name.c_str(), 0) != 0) {
        reason = errno;
    }
    return reason;
}

} // namespace veltrim::platform
