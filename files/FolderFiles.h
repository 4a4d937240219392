// What a folder given to a quick dialog holds: how many regular files its tree has, and how many of
// them are encrypted (named "*.ciphered" in any letter case). One walk, which keeps nothing of the
// tree and stops as soon as the question asked is answered.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

namespace veltrim::files {

struct FolderFiles {
    std::size_t files = 0;
    std::size_t encrypted = 0;
};

// The counts of the whole tree, walked as a batch's folder is (links neither counted nor followed).
// Nothing when `path` is no folder; none of either when the walk fails somewhere (a folder that
// cannot be listed), as a batch would fail on it.
std::optional<FolderFiles> CountFolderFiles(const std::string& path);

// Whether `path` is a folder whose tree has files and only encrypted ones: the walk stops at the
// first plain file. False where the walk fails.
bool HoldsOnlyEncryptedFiles(const std::string& path);

} // namespace veltrim::files
