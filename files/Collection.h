// Collecting the files of a directory tree into the table that the batch operations walk.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace veltrim::files {

// The latest collection: entries 0 to FileCount - 1, in the order they were found. Entries from
// FileCount on may hold paths of an earlier, larger collection; nothing reads them. The table grows
// as needed.
extern std::vector<std::string> FileList;
extern int FileCount;

// Whether a file name matches a mask in which "*" stands for any run of characters and every other
// character for itself, Latin letters in either case. The whole name must match: "*.*" takes names
// with a full stop anywhere, "*.ciphered" names ending in ".ciphered" in any case of its letters.
bool MatchesMask(std::string_view name, std::string_view mask);

// Appends to FileList, from entry FileCount on, the paths of the regular files of `directory` whose
// names match `mask`, and with `recurse` those of every subdirectory, depth first in listing order.
// Symbolic links are neither collected nor descended (the directory given is used as it is named);
// FIFOs, sockets and devices are skipped; a directory that cannot be listed contributes nothing.
void CollectFiles(const std::string& directory, std::string_view mask, bool recurse);

// What a batch does first: sets FileCount to 0 and collects the whole tree with `mask`. An empty
// result is an error (a directory that holds nothing to work on, or none at all), raised before any
// file is touched.
void CollectBatch(const std::string& directory, std::string_view mask);

} // namespace veltrim::files
