// How a replacement takes over what governs access to the file it replaces.
#pragma once

#include <sys/stat.h>

namespace veltrim::platform {

// Gives the file open as `temporary` the permissions, owner, access list and other extended
// attributes of the file open as `replaced` (whose status is `status`), as far as the process may.
// What cannot be carried over never leaves the replacement more readable than the replaced file: an
// access list that does not come along takes the group and other permissions with it, and a group
// that cannot be given takes the group permissions. A file capability is not carried over: it belongs
// to the replaced program's bytes.
void takeOverPermissions(int temporary, int replaced, const struct stat& status);

} // namespace veltrim::platform
