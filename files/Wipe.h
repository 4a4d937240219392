// Destroying files: overwriting before deletion, and removal of what is left of a tree.
//
// Overwriting in place reaches the old data only where the file system writes in place. On SSDs
// (wear levelling), journaling or copy-on-write file systems, snapshots and backups, copies of the
// old content may survive: each wipe tells where its file was (platform::WipeReach), so that the user
// hears it.
#pragma once

#include "platform/FileStream.h"

#include "platform/Error.h"
#include "platform/FileOpen.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace veltrim::files {

inline constexpr int kWipePasses = 3;
inline constexpr std::int64_t kWipePatternSize = 4096;

// What a file about to be wiped must still be: the same file as when it was found, or, for the source
// of a copy, also unchanged since it was read.
struct WipeCheck {
    platform::FileIdentity identity;
    bool unchanged = false;
};

// Overwrites the file three times with pseudo-random bytes, forcing each pass out to the device,
// then deletes it. Each pass writes one 4096-byte pattern over every 4096-byte stretch that holds data
// (a last shorter stretch gets the pattern's first bytes), in writes of up to 1 MiB; the holes of a
// sparse file hold no data and stay holes. The length and the stretches with data are read anew, as
// 64-bit numbers, in every pass. A path that is a symbolic link is refused. Throws Error::cannotOpen when the file
// cannot be opened exclusively (see platform::OpenFileForWipe), and an Error when it is not the file
// `check` describes, leaving it untouched; Error::cannotWrite when a write or a flush fails, and an
// Error when the overwritten file cannot be deleted, leaving it in place. A file in an overlay's lower
// layer, which an overwrite would only copy, is refused with an Error that says so. Returns where the
// overwrite landed. `progress`, when given, is told how far the three passes have come, in bytes of
// the file (its size when they are through).
using WipeProgress = std::function<void(std::int64_t bytesOfFile)>;
platform::WipeReach WipeFile(const std::string& path, const std::optional<WipeCheck>& check = {},
                             const WipeProgress& progress = {});

// Removes `path`, another name of a file whose content was overwritten already through an earlier
// name, if it still names that file (`identity`): its bytes are random already, and a second wipe
// would find the file changed since it was read. Throws Error, leaving the name, when it names
// another file now or cannot be removed.
void RemoveWipedName(const std::string& path, const platform::FileIdentity& identity);

// What the user should know of `count` files wiped where an overwrite may not reach their old
// content; nothing for WipeReach::InPlace.
std::string WipeReachText(platform::WipeReach reach, std::size_t count);

// The files wiped in each place, for the texts at the end of a batch.
class WipeReaches {
public:
    void Add(platform::WipeReach reach) { ++m_counts[static_cast<std::size_t>(reach)]; }
    // One text for each place but the plain one where files were wiped, best place first.
    std::vector<std::string> Texts() const;

private:
    std::array<std::size_t, platform::kWipeReachCount> m_counts{};
};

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

// The error text for a path given as a symbolic link, which is never worked on.
std::string LinkRefusedText(const std::string& path);

// Raises the link error instead of `failure` when `failure` came from opening `path` and `path` is a
// symbolic link (a file is opened without following one, which the system reports as platform::kIsLink).
void RefuseLink(const std::string& path, const Error& failure);

// Test seams of WipeFile, empty in normal use.
struct WipeSeams {
    // Replaces one write of a pass (up to 1 MiB of the pattern repeated, at `offset`); returns the
    // bytes written.
    std::function<std::int64_t(platform::FileStream& file, const std::uint8_t* data, std::int64_t size,
                               std::int64_t offset)>
        write;
    // Runs after each pass has been flushed, with the file still open (pass 0, 1, 2).
    std::function<void(int pass, platform::FileStream& file)> afterPass;
};
WipeSeams& TestWipeSeams();

// When set, what every wipe reports as the place its file lay, whatever the file system: the texts
// of the window's tests do not depend on where the tests' folder is. Empty in normal use.
std::optional<platform::WipeReach>& TestWipeReach();

} // namespace veltrim::files
