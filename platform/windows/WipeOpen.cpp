#include "platform/FileOpen.h"

#include "platform/Error.h"
#include "platform/windows/FileOpenShared.h"
#include "platform/windows/Reach.h"

#include <utility>

namespace veltrim::platform {

FileToWipe OpenFileForWipe(const std::string& path, FileIdentity& identity)
{
    // Shared with nobody: no other program can open, rename or delete the file while it is held.
    int reason = 0;
    const HANDLE handle = openRegular(path, GENERIC_READ | GENERIC_WRITE | DELETE, 0, reason);
    if (handle == INVALID_HANDLE_VALUE) {
        throw Error::cannotOpen(path, reason);
    }
    FileStream file(nativeOf(handle));
    const auto known = IdentityOfHandle(handle);
    if (!known) {
        throw Error::cannotOpen(path, LastError());
    }
    identity = *known;
    // The file goes through its own handle: no folder is needed.
    return {std::move(file), FileStream(kNoFile), ReachOfOverwrite(handle)};
}

int DeleteOpenFile(const std::string& /*path*/, FileToWipe& held, const FileIdentity& identity)
{
    FileStream& file = held.file;
    // Held with no sharing since it was opened, the file cannot have been renamed or replaced: the
    // handle still stands for the name. It goes when the handle closes, which is now.
    const HANDLE handle = handleOf(file.native());
    const auto now = IdentityOfHandle(handle);
    if (!now || !now->sameFile(identity)) {
        return kFileBusy;
    }
    if (!MarkForDeletion(handle, true)) {
        return LastError();
    }
    return file.close() ? 0 : LastError();
}

} // namespace veltrim::platform
