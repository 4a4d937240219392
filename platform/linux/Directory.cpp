/*
 * Lists directories and examines or removes their entries, either by path or relative to an open
 * descriptor. Listings by path and through a Directory share one routine, which works on a
 * descriptor and leaves it open. Going down with OpenChild resolves each name against the
 * directory already open, so renaming a folder higher up does not divert a walk. Failures come
 * back as an empty optional or an errno value.
 */
#include "platform/Directory.h"

#include "platform/Paths.h"
#include "platform/linux/ReachablePath.h"
#include "platform/linux/StatIdentity.h"

#include <cerrno>
#include <memory>
#include <utility>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace veltrim::platform {

namespace {

int descriptorOf(NativeFile handle)
{
    return static_cast<int>(handle);
}

// O_NOFOLLOW makes the open fail when the last component is a symbolic link, so a walk cannot
// leave its tree through one.
constexpr int kDirectoryFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

EntryKind kindOfMode(mode_t mode)
{
    if (S_ISREG(mode)) {
        return EntryKind::RegularFile;
    }
    if (S_ISDIR(mode)) {
        return EntryKind::Directory;
    }
    if (S_ISLNK(mode)) {
        return EntryKind::SymbolicLink;
    }
    return EntryKind::Other;
}

EntryKind kindOf(int directory, const dirent& entry)
{
    switch (entry.d_type) {
    case DT_REG: return EntryKind::RegularFile;
    case DT_DIR: return EntryKind::Directory;
    case DT_LNK: return EntryKind::SymbolicLink;
    case DT_UNKNOWN: break;
    default: return EntryKind::Other;
    }
    // Some file systems do not report the type in the listing.
    struct stat status = {};
    // Resolved against the open directory; an entry that has vanished since it was listed counts
    // as Other.
    if (::fstatat(directory, entry.d_name, &status, AT_SYMLINK_NOFOLLOW) != 0) {
        return EntryKind::Other;
    }
    return kindOfMode(status.st_mode);
}

// Lists the directory open at `descriptor` (which stays open); nothing with `error` set on failure.
std::optional<std::vector<DirectoryEntry>> listOpen(int descriptor, int& error)
{
    // closedir also closes the descriptor its stream was made from, so the stream gets a duplicate
    // and the caller's stays open.
    const int own = ::fcntl(descriptor, F_DUPFD_CLOEXEC, 0);
    if (own < 0) {
        error = errno;
        return std::nullopt;
    }
    std::unique_ptr<DIR, int (*)(DIR*)> listing(::fdopendir(own), ::closedir);
    if (!listing) {
        // Saved before close, which may overwrite errno.
        error = errno;
        ::close(own);
        return std::nullopt;
    }
    // The duplicate shares its position with the original: start from the beginning.
    ::rewinddir(listing.get());
    std::vector<DirectoryEntry> entries;
    for (;;) {
        // readdir returns null both at the end and on failure, and only errno tells them apart. It
        // is cleared on every round because kindOf may have set it.
        errno = 0;
        const dirent* entry = ::readdir(listing.get());
        if (entry == nullptr) {
            if (errno != 0) {
                error = errno;
                return std::nullopt;
            }
            break;
        }
        const std::string_view name = entry->d_name;
        if (name == "." || name == "..") {
            continue;
        }
        entries.push_back({std::string(name), kindOf(descriptor, *entry)});
    }
    return entries;
}

} // namespace

std::optional<EntryStatus> StatusAt(const std::string& path)
{
    struct stat status = {};
    // With a trailing separator, lstat would follow a link to a directory instead of describing
    // the link itself.
    const std::string own = ExcludeTrailingSeparator(path);
    if (::lstat(ReachablePath(own).c_str(), &status) != 0) {
        return std::nullopt;
    }
    return EntryStatus{kindOfMode(status.st_mode), identityOfStatus(status)};
}

std::optional<std::vector<DirectoryEntry>> ListDirectory(const std::string& directory)
{
    // Without O_NOFOLLOW, unlike Directory::Open: a link to a directory is listed as its target.
    const int fd = ::open(ReachablePath(directory).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        return std::nullopt;
    }
    int error = 0;
    auto entries = listOpen(fd, error);
    ::close(fd);
    return entries;
}

Directory Directory::Open(const std::string& path, int& error)
{
    const std::string own = ExcludeTrailingSeparator(path);
    const int fd = ::open(ReachablePath(own).c_str(), kDirectoryFlags);
    // On failure the returned Directory holds -1, and `error` carries the reason.
    error = fd < 0 ? errno : 0;
    return Directory(fd);
}

Directory Directory::OpenChild(const std::string& name, int& error) const
{
    const int fd = ::openat(descriptorOf(m_handle), name.c_str(), kDirectoryFlags);
    error = fd < 0 ? errno : 0;
    return Directory(fd);
}

std::optional<std::vector<DirectoryEntry>> Directory::List(int& error) const
{
    return listOpen(descriptorOf(m_handle), error);
}

std::optional<FileIdentity> Directory::IdentityOf(const std::string& name) const
{
    struct stat status = {};
    if (::fstatat(descriptorOf(m_handle), name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) {
        return std::nullopt;
    }
    return identityOfStatus(status);
}

std::optional<FileIdentity> Directory::Identity() const
{
    struct stat status = {};
    if (::fstat(descriptorOf(m_handle), &status) != 0) {
        return std::nullopt;
    }
    return identityOfStatus(status);
}

std::optional<std::uint64_t> Directory::Mount() const
{
    // The mount's own number tells a bind mount apart, which has its file system's device; kernels
    // before 5.8 give only the device.
    struct statx status = {};
    // The empty path with AT_EMPTY_PATH asks about the open directory itself.
    if (::statx(descriptorOf(m_handle), "", AT_EMPTY_PATH, STATX_MNT_ID, &status) != 0) {
        return std::nullopt;
    }
    if ((status.stx_mask & STATX_MNT_ID) != 0) {
        return status.stx_mnt_id;
    }
    // The major number fills the upper half, so device 8:1 gives 0x800000001.
    return (std::uint64_t{status.stx_dev_major} << 32) | status.stx_dev_minor;
}

int Directory::Remove(const std::string& name, bool directory) const
{
    // With AT_REMOVEDIR only an empty directory goes; without it a symbolic link is removed
    // itself, not its target.
    return ::unlinkat(descriptorOf(m_handle), name.c_str(), directory ? AT_REMOVEDIR : 0) == 0 ? 0 : errno;
}

} // namespace veltrim::platform
