// Destroying a file: overwriting it before it is deleted.
//
// Overwriting in place reaches the old data only where the file system writes in place. On SSDs
// (wear levelling), journaling or copy-on-write file systems, snapshots and backups, copies of the
// old content may survive: each wipe tells where its file was (platform::WipeReach), so that the user
// hears it.
#pragma once

#include "platform/FileStream.h"

#include "platform/Error.h"
#include "platform/FileOpen.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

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
