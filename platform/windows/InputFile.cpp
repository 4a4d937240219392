#include "platform/FileOpen.h"

#include "platform/Error.h"
#include "platform/windows/FileOpenShared.h"

namespace veltrim::platform {

std::optional<FileIdentity> IdentityOf(const FileStream& file)
{
    return IdentityOfHandle(handleOf(file.native()));
}

// The open itself refuses anything but a regular file, with no effects of its own: there is no look
// before it to skip.
FileStream OpenInputFile(const std::string& path, FileIdentity* identity, PathCheck /*check*/)
{
    // Shared with nobody: no other program writes the file while it is read.
    int reason = 0;
    const HANDLE handle = openRegular(path, GENERIC_READ, 0, reason);
    if (handle == INVALID_HANDLE_VALUE) {
        throw Error::cannotOpen(path, reason);
    }
    FileStream file(nativeOf(handle));
    if (identity != nullptr) {
        const auto known = IdentityOfHandle(handle);
        if (!known) {
            throw Error::cannotOpen(path, LastError());
        }
        *identity = *known;
    }
    return file;
}

} // namespace veltrim::platform
