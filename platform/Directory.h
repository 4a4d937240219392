// Directory listing that tells links apart and never follows them.
#pragma once

#include "platform/FileOpen.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace veltrim::platform {

enum class EntryKind { RegularFile, Directory, SymbolicLink, Other };

struct DirectoryEntry {
    std::string name;
    EntryKind kind;
};

// What the entry at `path` itself is (a final separator does not make a link name its target), and
// which file; nothing with errno set when it cannot be read.
struct EntryStatus {
    EntryKind kind;
    FileIdentity identity;
};
std::optional<EntryStatus> StatusAt(const std::string& path);

// The entries of a directory in the order the system lists them, without "." and "..". The kind is
// the entry's own (a link is a link, whatever it points to). Nothing when the directory cannot be
// listed.
std::optional<std::vector<DirectoryEntry>> ListDirectory(const std::string& directory);

// An open directory, reached without following a symbolic link in its last step, through which its
// entries are listed, examined and removed. Working relative to the open directory means that a
// directory renamed or replaced by a link meanwhile cannot lead the work anywhere else.
class Directory {
public:
    Directory() = default;
    ~Directory();
    Directory(Directory&& other) noexcept;
    Directory& operator=(Directory&& other) noexcept;
    Directory(const Directory&) = delete;
    Directory& operator=(const Directory&) = delete;

    // Opens the directory at `path`; on failure the result is not open and `error` holds the reason
    // (ELOOP or ENOTDIR for a link).
    static Directory Open(const std::string& path, int& error);
    // Opens the subdirectory `name` in the same way.
    Directory OpenChild(const std::string& name, int& error) const;

    bool isOpen() const { return m_handle != kNoFile; }

    // The entries, as ListDirectory gives them; nothing with `error` set when they cannot be read.
    std::optional<std::vector<DirectoryEntry>> List(int& error) const;
    // The identity of the entry `name` itself; nothing with errno set when it cannot be read.
    std::optional<FileIdentity> IdentityOf(const std::string& name) const;
    // The identity of this directory.
    std::optional<FileIdentity> Identity() const;
    // Which mount the directory is reached through: the same number for the folders of one mount,
    // another for a folder where a file system is mounted, a bind mount of a folder of the same file
    // system included. Nothing when the system cannot tell.
    std::optional<std::uint64_t> Mount() const;
    // Removes the entry `name`: an empty directory, or any other entry as a name. Returns 0 or the
    // errno value.
    int Remove(const std::string& name, bool directory) const;

private:
    explicit Directory(NativeFile handle)
        : m_handle(handle)
    {
    }
    NativeFile m_handle = kNoFile;
};

} // namespace veltrim::platform
