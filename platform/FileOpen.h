// The one place where files are opened for the cipher and the wipe, with the sharing rules they need.
#pragma once

#include "platform/FileStream.h"
#include "platform/WipeReach.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace veltrim::platform {

// What tells one state of a file from another: which file it is, its length and the times of its
// last changes of content and of status.
struct FileIdentity {
    std::uint32_t mode = 0; // the permission bits; not part of what is compared
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::int64_t size = 0;
    std::int64_t modified = 0; // nanoseconds
    std::int64_t changed = 0; // nanoseconds
    std::uint64_t links = 1; // the number of names the file has; not part of what is compared

    bool sameFile(const FileIdentity& other) const { return device == other.device && inode == other.inode; }
    bool operator==(const FileIdentity& other) const
    {
        return sameFile(other) && size == other.size && modified == other.modified && changed == other.changed;
    }
};

// The identity of an open file; nothing when the system cannot tell.
std::optional<FileIdentity> IdentityOf(const FileStream& file);

class FileSet;

// What an output must leave alone besides its input.
struct OutputGuard {
    // A destination that exists, or comes to exist before Commit, is refused (Error::cannotCreate
    // with the reason that the file exists), never replaced.
    bool keepExisting = false;
    // Files the output must not replace, whatever name reaches them (platform::InTheWay); the
    // output's own file joins them as soon as it is made.
    FileSet* batch = nullptr;
    std::size_t member = 0; // which of the batch's files the output is made for, told to FileSet::Joined
};

// Whether the path still needs a look before it is opened or written, or the caller has just looked:
// for an input, and found a regular file there (whose identity it compares with the opened file's);
// for a destination, and found nothing there.
enum class PathCheck { Needed, JustDone };

// Opens an existing regular file for reading, shared with no other user of these functions (an
// exclusive lock that every instance of this program respects), and gives its identity when asked.
// A symbolic link is not followed (ELOOP). Unless the caller has just looked, the path is looked at
// before it is opened, so that no device is opened; either way anything but a regular file is refused
// for the same reason. Throws Error::cannotOpen.
FileStream OpenInputFile(const std::string& path, FileIdentity* identity = nullptr,
                         PathCheck check = PathCheck::Needed);

// A new file that takes the place of `destination` only once it is complete. It is written under a
// temporary name in the destination's folder; Commit renames it over the destination. (Where the
// caller has just found the destination absent and the system allows it, the file has no name at all
// until Commit links it as the destination.) Until then,
// and when the object is dropped without Commit (an error, an exception), the destination keeps its
// bytes and the temporary is removed; a signal that ends the process removes it too (see
// PrepareProcessForFileWork). A destination that is a symbolic link is replaced as a name: its
// target is never written.
class AtomicOutput {
public:
    // Throws Error::cannotCreate, and writes nothing, when the destination designates the input (the
    // same file under any name), is no regular file, cannot be opened for writing, is held by another
    // instance of this program, or when no file can be created in its folder. A new destination takes
    // the input's permission bits; a replaced one keeps its own. A destination just found absent is
    // not looked at again: should it exist by the time of Commit, Commit refuses or replaces it by
    // the same rules, with the same errors, and the temporary takes its permissions only then.
    AtomicOutput(const std::string& destination, const FileIdentity& input, PathCheck check = PathCheck::Needed,
                 const OutputGuard& guard = {});
    ~AtomicOutput();
    AtomicOutput(const AtomicOutput&) = delete;
    AtomicOutput& operator=(const AtomicOutput&) = delete;

    FileStream& stream() { return m_stream; }
    // The file that has the destination's name, held open for reading and writing until it is
    // replaced; nothing where there was none, or where the destination was not looked at.
    FileStream* existing() { return m_replaced.isOpen() ? &m_replaced : nullptr; }

    // Puts the complete file in place. When it replaces a file, its data is forced out first, so
    // that a crash leaves the old file or the new one, never an empty one. Throws
    // Error::cannotWrite or Error::cannotCreate; the destination is then unchanged.
    void Commit();

private:
    // Adds the file put in place to the batch's files, if there is a batch.
    void joinBatch();

    // The system's own way of making, naming and removing the temporary: what that way keeps, and its
    // steps. Each backend defines it.
    struct Backend;

    std::string m_destination;
    OutputGuard m_guard;
    std::string m_temporary;
    FileIdentity m_input;
    FileStream m_stream;
    FileStream m_replaced; // the existing destination, held locked until it is replaced
    std::unique_ptr<Backend> m_backend;
    // The destination was absent when last looked at and has not been examined since: Commit gives
    // the name only where nothing has taken it.
    bool m_knownAbsent = false;
    bool m_committed = false;
};

// Installs handlers for every signal that ends the process by default and comes from outside (a
// terminal, kill, a timer, a CPU-time limit, the real-time signals) that remove the temporaries of
// unfinished AtomicOutputs, those other threads are making included, and then end the process as the
// signal would; a signal the process was started to ignore stays ignored. A write to a closed pipe
// (EPIPE) or beyond the file-size limit (EFBIG) becomes an error of that write instead of the end of
// the process. A standard descriptor that is closed is kept from being taken by a file the program
// opens. Call it first, before anything is opened.
void PrepareProcessForFileWork();

// Forces each file of `paths` (its data, and what is needed to read it back) and each folder that
// names one of them (its entries) out to the storage device: what must hold before the source of a
// copy is destroyed. File by file: a sync of a whole file system never reaches some of them (FUSE).
// Several flushes run at once, since each mostly waits for the device. Throws Error::cannotWrite
// naming the first path, in the order given, whose file or folder reports a failure.
void SyncFiles(const std::vector<std::string>& paths);
// The same for `count` paths made one at a time by pathOf, from any thread, none of them kept: a
// batch may have a million.
void SyncFiles(std::size_t count, const std::function<std::string(std::size_t index)>& pathOf);

// A file held for overwriting and deletion, and what its deletion needs besides the file: where the
// entry is removed through its folder (Linux), that folder, held open for the deletion alone; nothing
// where the file's own handle is enough (Windows).
struct FileToWipe {
    FileStream file;
    FileStream folder{kNoFile};
    WipeReach reach = WipeReach::InPlace; // where its overwrite lands
};

// Opens an existing regular file for overwriting in place: never through a symbolic link, never a
// FIFO or device, never created or truncated. It fails while another instance of this program holds
// the file, and, where the kernel can tell (a write lease), while any other process has it open;
// holding the lease also keeps other programs from opening it while the descriptor stays open. What
// the deletion needs is taken first, so that a file that could not be deleted for want of it (a
// descriptor, when few are left) is refused before anything is written. A file in an overlay's lower
// layer, or on an overlay whose layers cannot be examined, is refused before it is opened for
// writing, which would copy it up (kInLowerLayer, kLayersUnknown), and so is an upper layer's copy of
// a lower file renamed or moved since (kCopiedUp). `identity` is what the file is once
// it is held so. Throws Error::cannotOpen.
FileToWipe OpenFileForWipe(const std::string& path, FileIdentity& identity);

// The stretches [start, end) of the first `length` bytes of a file that hold data or blocks of the
// file, in order: only the holes of a sparse file are left out. Extents allocated but unwritten are
// included, since their blocks may still hold old bytes. The whole length where the file system
// cannot tell.
std::vector<std::pair<std::int64_t, std::int64_t>> DataExtents(const FileStream& file, std::int64_t length);

// Forces the file's data, and what is needed to read it back, out to the storage device; false when
// the system reports a failure.
bool SyncFile(const FileStream& file);

// Reads a file that was made durable as the storage holds it, not as the system's cache keeps it:
// its cached pages are dropped first (Linux), or the cache is bypassed (Windows). `chunk` gets the
// content in order, in pieces of up to kStorageChunkSize bytes at multiples of that size. Returns 0,
// or the system's reason when the file cannot be opened or read (a symbolic link is not followed).
inline constexpr std::int64_t kStorageChunkSize = 1 << 20;
using StorageChunk = std::function<void(const std::uint8_t* data, std::int64_t size, std::int64_t offset)>;
int ReadFromStorage(const std::string& path, const StorageChunk& chunk);

// Deletes the entry `path`, which `held` holds open, if it still is that file (`identity`); returns 0
// or the error number.
int DeleteOpenFile(const std::string& path, FileToWipe& held, const FileIdentity& identity);

} // namespace veltrim::platform
