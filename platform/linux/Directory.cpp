#include "platform/Directory.h"

#include "platform/Paths.h"

#include <memory>

#include <dirent.h>
#include <sys/stat.h>

namespace veltrim::platform {

namespace {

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

EntryKind kindOf(const std::string& directory, const dirent& entry)
{
    switch (entry.d_type) {
    case DT_REG: return EntryKind::RegularFile;
    case DT_DIR: return EntryKind::Directory;
    case DT_LNK: return EntryKind::SymbolicLink;
    case DT_UNKNOWN: break;
    default: return EntryKind::Other;
    }
    // Some file systems do not report the type in the listing.
    struct stat status {};
    if (::lstat((IncludeTrailingSeparator(directory) + entry.d_name).c_str(), &status) != 0) {
        return EntryKind::Other;
    }
    return kindOfMode(status.st_mode);
}

} // namespace

std::optional<std::vector<DirectoryEntry>> ListDirectory(const std::string& directory)
{
    std::unique_ptr<DIR, int (*)(DIR*)> listing(::opendir(directory.c_str()), ::closedir);
    if (!listing) {
        return std::nullopt;
    }
    std::vector<DirectoryEntry> entries;
    while (const dirent* entry = ::readdir(listing.get())) {
        const std::string_view name = entry->d_name;
        if (name == "." || name == "..") {
            continue;
        }
        entries.push_back({std::string(name), kindOf(directory, *entry)});
    }
    return entries;
}

} // namespace veltrim::platform
