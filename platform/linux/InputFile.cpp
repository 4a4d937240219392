#include "platform/FileOpen.h"

#include "platform/Error.h"
#include "platform/linux/Descriptor.h"
#include "platform/linux/FileOpenShared.h"
#include "platform/linux/StatIdentity.h"

#include <cerrno>

#include <sys/stat.h>

namespace veltrim::platform {

std::optional<FileIdentity> IdentityOf(const FileStream& file)
{
    struct stat status = {};
    if (::fstat(DescriptorOf(file), &status) != 0) {
        return std::nullopt;
    }
    return identityOfStatus(status);
}

FileStream OpenInputFile(const std::string& path, FileIdentity* identity, PathCheck check)
{
    // Look before opening: opening a device can have effects of its own. A file the caller has just
    // found regular is opened at once; should something else have taken its place since, the checks
    // after opening refuse it for the same reasons.
    if (check == PathCheck::Needed) {
        struct stat before = {};
        if (::lstat(ReachablePath(path).c_str(), &before) != 0) {
            throw Error::cannotOpen(path, errno);
        }
        if (!S_ISREG(before.st_mode)) {
            throw Error::cannotOpen(path, S_ISLNK(before.st_mode) ? ELOOP : notRegularReason(before.st_mode));
        }
    }
    struct stat status = {};
    const int fd = openRegular(path, O_RDONLY | O_NOFOLLOW, status);
    if (fd < 0) {
        throw Error::cannotOpen(path, -fd);
    }
    FileStream file(fd);
    if (!lockExclusively(fd)) {
        throw Error::cannotOpen(path, kBusy);
    }
    if (identity != nullptr) {
        *identity = identityOfStatus(status);
    }
    return file;
}

} // namespace veltrim::platform
