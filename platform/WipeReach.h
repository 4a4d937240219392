// How far overwriting a file in place reaches the content it replaces, as far as the system tells.
#pragma once

#include <cstddef>

namespace veltrim::platform {

// Where a file's overwrite lands, from the best case to the ones an overwrite can least vouch for.
// An overlay's lower layer, which an overwrite cannot reach at all, is no class: such a file is
// refused (kInLowerLayer).
enum class WipeReach {
    InPlace, // a conventional file system on a rotating disk, as the system tells
    Flash, // SSD, eMMC, memory card, USB stick: wear levelling may keep old copies
    Relocated, // copy-on-write or data-journaling file system, or blocks shared with another file
    Memory, // tmpfs, ramfs: pages may have gone to swap
    Remote, // a network or FUSE file system: what the server or driver keeps is unknown
    Unknown, // the system would not tell (a failed query, a device it does not describe): any of these
};
inline constexpr std::size_t kWipeReachCount = 6;

// The error numbers of a file that must not be overwritten: it lies in an overlay's lower layer,
// where writing to it would only make a copy in the upper layer; it is the upper layer's copy of such
// a file, renamed or moved since, whose content the lower layer still keeps under its old name; or
// it lies on an overlay whose layers this process cannot examine.
extern const int kInLowerLayer;
extern const int kCopiedUp;
extern const int kLayersUnknown;

} // namespace veltrim::platform
