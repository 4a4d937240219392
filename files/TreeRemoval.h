// Removal of what is left of a tree once its files were destroyed.
#pragma once

#include <string>
#include <vector>

namespace veltrim::files {

// Deletes everything below `directory` without overwriting, depth first, then the emptied
// directories and `directory` itself, working through open directories: links are removed as links,
// never followed, and a directory replaced meanwhile by a link is not entered. Whatever cannot be
// removed stays; the returned texts name each such entry with the system's reason (nothing for an
// entry whose folder already reported something below it). With RegularFiles::Keep a regular file
// is not deleted but reported: after every collected file of a tree was wiped, one still there came
// later and was never overwritten.
enum class RegularFiles { Delete, Keep };
std::vector<std::string> RemoveDirectoryTree(const std::string& directory,
                                             RegularFiles regularFiles = RegularFiles::Delete);

// The text for `path` that could not be removed, with the system's reason.
std::string CannotRemoveText(const std::string& path, int errorCode);

} // namespace veltrim::files
