#include "platform/linux/Permissions.h"

#include <cerrno>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include <sys/types.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace veltrim::platform {

namespace {

constexpr const char* kAccessList = "system.posix_acl_access";

// The names of the file's extended attributes; nothing, and false, when they cannot be listed.
bool attributeNames(int fd, std::vector<std::string>& names)
{
    std::vector<char> list;
    for (;;) {
        const ssize_t size = ::flistxattr(fd, nullptr, 0);
        if (size < 0) {
            return errno == ENOTSUP; // a file system without them: the mode says everything
        }
        list.resize(static_cast<std::size_t>(size));
        const ssize_t listed = ::flistxattr(fd, list.data(), list.size());
        if (listed >= 0) {
            list.resize(static_cast<std::size_t>(listed));
            break;
        }
        if (errno != ERANGE) {
            return false;
        }
        // Another attribute came in between the two calls: measure again.
    }
    for (std::size_t at = 0; at < list.size();) {
        const std::string name(list.data() + at);
        at += name.size() + 1;
        if (!name.empty()) {
            names.push_back(name);
        }
    }
    return true;
}

// Copies one attribute; false when it cannot be read or set.
bool copyAttribute(int from, int to, const std::string& name)
{
    std::vector<char> value;
    for (;;) {
        const ssize_t size = ::fgetxattr(from, name.c_str(), nullptr, 0);
        if (size < 0) {
            return false;
        }
        value.resize(static_cast<std::size_t>(size));
        const ssize_t read = ::fgetxattr(from, name.c_str(), value.data(), value.size());
        if (read >= 0) {
            value.resize(static_cast<std::size_t>(read));
            break;
        }
        if (errno != ERANGE) {
            return false;
        }
    }
    return ::fsetxattr(to, name.c_str(), value.data(), value.size(), 0) == 0;
}

// Copies the extended attributes; false when one that grants access (an access list, which the
// system.* names hold) did not come along, or the list could not be read.
bool copyAttributes(int from, int to)
{
    std::vector<std::string> names;
    if (!attributeNames(from, names)) {
        return false;
    }
    bool accessListCopied = true;
    bool hasAccessList = false;
    for (const auto& name : names) {
        if (name == "security.capability") {
            continue;
        }
        hasAccessList = hasAccessList || name == kAccessList;
        // Others (security.* or trusted.* without the privilege to set them, user.* where the
        // replacement's owner may not) are left out quietly: they grant nobody access.
        if (!copyAttribute(from, to, name) && std::string_view(name).starts_with("system.")) {
            accessListCopied = false;
        }
    }
    // The replacement may have been given the folder's default access list when it was made.
    if (!hasAccessList && ::fremovexattr(to, kAccessList) != 0 && errno != ENODATA && errno != ENOTSUP) {
        return false;
    }
    return accessListCopied;
}

} // namespace

void takeOverPermissions(int temporary, int replaced, const struct stat& status)
{
    mode_t mode = status.st_mode & 07777;
    if (!copyAttributes(replaced, temporary)) {
        // The group bits of a file with an access list are its mask, the most any entry may have:
        // without the list they would grant all of it to the owning group.
        mode &= ~mode_t{077};
    }
    // The mode comes after the access list, whose mask it sets to what the replaced file had; the owner
    // last, since a change of owner clears the set-user-ID and set-group-ID bits as a write would.
    ::fchmod(temporary, mode);
    if (::fchown(temporary, status.st_uid, status.st_gid) != 0
        && ::fchown(temporary, static_cast<uid_t>(-1), status.st_gid) != 0) {
        ::fchmod(temporary, mode & ~mode_t{070}); // another group must not get the replaced group's access
    }
}

} // namespace veltrim::platform
