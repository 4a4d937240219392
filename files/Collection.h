// Collecting the files of a directory tree into the table that the batch operations walk.
#pragma once

#include "platform/FileOpen.h"
#include "platform/GuardedFolders.h"

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace veltrim::files {

// A collected file: its path, and which file it was when it was found.
struct CollectedFile {
    std::string path;
    platform::FileIdentity identity;
};

// The latest collection: entries 0 to FileCount - 1, in the order they were found. Entries from
// FileCount on may hold paths of an earlier, larger collection; nothing reads them. The table grows
// as needed.
extern std::vector<CollectedFile> FileList;
extern int FileCount;

// Whether a file name matches a mask in which "*" stands for any run of characters and every other
// character for itself, Latin letters in either case. The whole name must match: "*.*" takes names
// with a full stop anywhere, "*.ciphered" names ending in ".ciphered" in any case of its letters.
bool MatchesMask(std::string_view name, std::string_view mask);

// Told of each folder that could not be opened or listed, with the error text; the collection goes
// on without it. Without one, the first such folder ends the collection with an Error.
using CollectionFailure = std::function<void(const std::string& message)>;

// What a tree's files are collected for. A walk whose files are to be destroyed keeps to what the user
// named: it refuses the root folder, the home folder and the folders that hold it (see
// platform::GuardedFoldersFor) before anything is collected, and it does not descend into another
// file system mounted within the tree, unless it may cross mounts: each such folder is a failure,
// named, and left out. A walk for copies descends everywhere, as a copy of a tree does.
enum class Purpose { Copy, Destroy, DestroyAcrossMounts };

// Appends to FileList, from entry FileCount on, the paths of the regular files of `directory` whose
// names match `mask`, and with `recurse` those of every subdirectory, depth first in listing order.
// The tree is walked through open directories: symbolic links are neither collected nor descended,
// the directory given included; FIFOs, sockets and devices are skipped.
void CollectFiles(const std::string& directory, std::string_view mask, bool recurse,
                  const CollectionFailure& failed = {});

// The error text of a folder that could not be listed.
std::string CannotListText(const std::string& directory, int errorCode);

// The refusals of a destroying walk: a guarded folder, and a folder where another file system is
// mounted, which stays with everything in it and above it.
std::string GuardedFolderText(const std::string& directory, const platform::GuardedFolder& guarded);
std::string MountPointLeftText(const std::string& directory);

} // namespace veltrim::files
