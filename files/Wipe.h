// Destroying files: overwriting before deletion, and removal of what is left of a tree.
//
// Overwriting in place reaches the old data only where the file system writes in place. On SSDs
// (wear levelling), journaling or copy-on-write file systems, snapshots and backups, copies of the
// old content may survive.
#pragma once

#include "platform/FileStream.h"

#include <cstdint>
#include <functional>
#include <string>

namespace veltrim::files {

inline constexpr int kWipePasses = 3;
inline constexpr std::int64_t kWipePatternSize = 4096;

// Overwrites the whole file three times with pseudo-random bytes, forcing each pass out to the
// device, then deletes it. Each pass writes one 4096-byte pattern over every 4096-byte stretch (a last
// shorter stretch gets the pattern's first bytes), in writes of up to 1 MiB; the length is read anew, as a 64-bit number, in
// every pass. Throws Error::cannotOpen when the file cannot be opened exclusively (see
// platform::OpenFileForWipe), leaving it untouched, and Error::cannotWrite when a write or a flush
// fails, leaving the file in place.
void WipeFile(const std::string& path);

// Deletes everything below `directory` without overwriting, depth first, then the emptied
// directories and `directory` itself. Links are removed as links, never followed. Whatever cannot
// be removed stays, and nothing is reported.
void RemoveDirectoryTree(const std::string& directory);

// Test seams of WipeFile, empty in normal use.
struct WipeSeams {
    // Replaces one write of a pass (up to 1 MiB of the pattern repeated); returns the bytes written.
    std::function<std::int64_t(platform::FileStream& file, const std::uint8_t* data, std::int64_t size)> write;
    // Runs after each pass has been flushed, with the file still open (pass 0, 1, 2).
    std::function<void(int pass, platform::FileStream& file)> afterPass;
};
WipeSeams& TestWipeSeams();

} // namespace veltrim::files
