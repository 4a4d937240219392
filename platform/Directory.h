// Directory listing that tells links apart and never follows them.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace veltrim::platform {

enum class EntryKind { RegularFile, Directory, SymbolicLink, Other };

struct DirectoryEntry {
    std::string name;
    EntryKind kind;
};

// The entries of a directory in the order the system lists them, without "." and "..". The kind is
// the entry's own (a link is a link, whatever it points to). Nothing when the directory cannot be
// listed.
std::optional<std::vector<DirectoryEntry>> ListDirectory(const std::string& directory);

} // namespace veltrim::platform
