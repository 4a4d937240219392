#include "platform/FileOpen.h"

#include "platform/Error.h"
#include "platform/Paths.h"
#include "platform/TemporaryName.h"
#include "platform/linux/StatIdentity.h"

#include <array>
#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <utility>

#include <fcntl.h>
#include <linux/fiemap.h>
#include <linux/fs.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace veltrim::platform {

namespace {

// A lock or lease conflict reads as the file being busy.
constexpr int kBusy = EBUSY;

// The reason given for a path that exists but is no regular file.
int notRegularReason(mode_t mode)
{
    return S_ISDIR(mode) ? EISDIR : EINVAL;
}

bool lockExclusively(int fd)
{
    while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if (errno != EINTR) {
            return false;
        }
    }
    return true;
}

// Opens without blocking on a FIFO and checks for a regular file, whose status it leaves in
// `status`; returns the descriptor or -errno. Regular files ignore O_NONBLOCK, so it stays set.
int openRegular(const std::string& path, int flags, struct stat& status)
{
    const int fd = ::open(path.c_str(), flags | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        return -errno;
    }
    if (::fstat(fd, &status) != 0) {
        const int reason = errno;
        ::close(fd);
        return -reason;
    }
    if (!S_ISREG(status.st_mode)) {
        ::close(fd);
        return -notRegularReason(status.st_mode);
    }
    return fd;
}

// The folder part of a path, "./" when it has none.
std::string folderOf(const std::string& path)
{
    const std::string folder = DirectoryPart(path);
    return folder.empty() ? std::string("./") : folder;
}

// The temporaries of unfinished outputs, kept where a signal handler can read them: fixed slots, each
// free, being written, or holding a path.
enum SlotState : int { kFree, kBusySlot, kHolding };
struct TemporarySlot {
    std::atomic<int> state{kFree};
    char path[PATH_MAX] = {};
};
std::array<TemporarySlot, 16> temporarySlots;

int holdTemporary(const std::string& path)
{
    if (path.size() >= PATH_MAX) {
        return -1;
    }
    for (int i = 0; i < static_cast<int>(temporarySlots.size()); ++i) {
        auto& slot = temporarySlots[static_cast<std::size_t>(i)];
        int expected = kFree;
        if (slot.state.compare_exchange_strong(expected, kBusySlot)) {
            std::memcpy(slot.path, path.c_str(), path.size() + 1);
            slot.state = kHolding;
            return i;
        }
    }
    return -1; // more outputs at once than slots: this one is not removed on a signal
}

void releaseTemporary(int index)
{
    if (index >= 0) {
        auto& slot = temporarySlots[static_cast<std::size_t>(index)];
        slot.state = kBusySlot;
        slot.state = kFree;
    }
}

extern "C" void removeTemporariesAndEnd(int signal)
{
    for (auto& slot : temporarySlots) {
        if (slot.state.load() == kHolding) {
            ::unlink(slot.path);
        }
    }
    ::signal(signal, SIG_DFL);
    ::raise(signal);
}

// Makes a file under a fresh temporary name beside `destination` with `make`, which returns a
// negative number and sets errno when it fails (EEXIST: the name is taken, another is tried). Each
// name is known to the signal handlers before the file exists, so that no signal can come between
// its creation and its registration. Returns what `make` returned; throws Error::cannotCreate.
template <typename Make>
int makeUnderTemporaryName(const std::string& destination, std::string& temporary, int& slot, Make make)
{
    const std::string folder = folderOf(destination);
    int made = -1;
    for (int attempt = 0; made < 0 && attempt < 100; ++attempt) {
        releaseTemporary(std::exchange(slot, -1));
        temporary = folder + TemporaryFileName();
        slot = holdTemporary(temporary);
        made = make(temporary);
        if (made < 0 && errno != EEXIST) {
            break;
        }
    }
    if (made < 0) {
        const int reason = errno;
        releaseTemporary(std::exchange(slot, -1));
        temporary.clear();
        throw Error::cannotCreate(destination, reason);
    }
    return made;
}

// The destination as it is, when there is one: refuses, with the errors AtomicOutput promises, one
// that must not be replaced, and leaves a regular file that may be open and locked in `replaced`.
std::optional<struct stat> examineDestination(const std::string& destination, const FileIdentity& input,
                                              FileStream& replaced)
{
    struct stat existing {};
    if (::lstat(destination.c_str(), &existing) != 0) {
        if (errno != ENOENT) {
            throw Error::cannotCreate(destination, errno);
        }
        return std::nullopt;
    }
    // The input under another name, a hard link or a link to it would be destroyed by the rename.
    struct stat target = existing;
    const bool designatesInput = (!S_ISLNK(existing.st_mode) || ::stat(destination.c_str(), &target) == 0)
                                 && identityOfStatus(target).sameFile(input);
    if (designatesInput) {
        throw Error::cannotCreate(destination, kBusy);
    }
    if (S_ISREG(existing.st_mode)) {
        // A file that could not be written in place is not replaced either.
        struct stat opened {};
        const int fd = openRegular(destination, O_WRONLY | O_NOFOLLOW, opened);
        if (fd < 0) {
            throw Error::cannotCreate(destination, -fd);
        }
        replaced = FileStream(fd);
        if (!lockExclusively(fd)) {
            throw Error::cannotCreate(destination, kBusy);
        }
    } else if (!S_ISLNK(existing.st_mode)) {
        throw Error::cannotCreate(destination, notRegularReason(existing.st_mode));
    }
    return existing;
}

// A file opened with O_TMPFILE is given a name by linkat(2). Kernels since 6.10 let its opener link
// the descriptor itself (AT_EMPTY_PATH); older ones refuse that without a capability (ENOENT), and
// link its /proc/self/fd entry instead, so files without names are made only where /proc is there.
bool canNameAnonymousFiles()
{
    static const bool procMounted = ::access("/proc/self/fd", X_OK) == 0;
    return procMounted;
}

// Gives the file open as `fd` the name `path`, which must be free: a link never replaces. Returns 0,
// or -1 with errno set.
int linkAnonymous(int fd, const std::string& path)
{
    static std::atomic<bool> descriptorRefused{false};
    if (!descriptorRefused.load(std::memory_order_relaxed)) {
        const int linked = ::linkat(fd, "", AT_FDCWD, path.c_str(), AT_EMPTY_PATH);
        if (linked == 0 || errno != ENOENT) {
            return linked;
        }
    }
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    const int linked = ::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW);
    if (linked == 0) {
        descriptorRefused.store(true, std::memory_order_relaxed);
    }
    return linked;
}

// The replacement keeps the replaced file's permissions, and its owner where we may set it.
void takeOverPermissions(int temporary, const struct stat& replaced)
{
    ::fchmod(temporary, replaced.st_mode & 07777);
    (void)!::fchown(temporary, replaced.st_uid, replaced.st_gid);
}

} // namespace

std::optional<FileIdentity> IdentityOf(const FileStream& file)
{
    struct stat status {};
    if (::fstat(file.descriptor(), &status) != 0) {
        return std::nullopt;
    }
    return identityOfStatus(status);
}

FileStream OpenInputFile(const std::string& path, FileIdentity* identity, Looked looked)
{
    // Look before opening: opening a device can have effects of its own. A file the caller has just
    // found regular is opened at once; should something else have taken its place since, the checks
    // after opening refuse it for the same reasons.
    if (looked == Looked::Not) {
        struct stat before {};
        if (::lstat(path.c_str(), &before) != 0) {
            throw Error::cannotOpen(path, errno);
        }
        if (!S_ISREG(before.st_mode)) {
            throw Error::cannotOpen(path, S_ISLNK(before.st_mode) ? ELOOP : notRegularReason(before.st_mode));
        }
    }
    struct stat status {};
    const int fd = openRegular(path, O_RDONLY | O_NOFOLLOW, status);
    if (fd < 0) {
        throw Error::cannotOpen(path, -fd);
    }
    FileStream file(fd);
    if (!lockExclusively(fd)) {
        throw Error::cannotOpen(path, kBusy);
    }
    if (identity != nullptr) {
        *identity = identityOfStatus(status);
    }
    return file;
}

AtomicOutput::AtomicOutput(const std::string& destination, const FileIdentity& input, Looked looked)
    : m_destination(destination)
    , m_input(input)
    , m_stream(-1)
    , m_replaced(-1)
    , m_examined(looked == Looked::Not)
{
    // A replaced file keeps its own permissions; until then the temporary grants no more than both.
    mode_t mode = input.mode & 0666;
    std::optional<struct stat> existing;
    if (m_examined) {
        existing = examineDestination(destination, input, m_replaced);
        if (m_replaced.descriptor() >= 0) {
            mode &= existing->st_mode;
        }
    }

    if (!m_examined && canNameAnonymousFiles()) {
        // A destination found absent gets a file without a name, given its name by Commit: nothing is
        // left behind however the process ends, and no temporary entry is made and renamed.
        const int anonymous = ::open(folderOf(destination).c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, mode);
        if (anonymous >= 0) {
            m_stream = FileStream(anonymous);
            return;
        }
        // File systems without such files, and every failure, take the named way, which reports it.
    }

    const int fd = makeUnderTemporaryName(destination, m_temporary, m_slot, [&](const std::string& path) {
        return ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    });
    m_stream = FileStream(fd);
    if (m_replaced.descriptor() >= 0) {
        takeOverPermissions(fd, *existing);
    }
}

AtomicOutput::~AtomicOutput()
{
    if (!m_committed && !m_temporary.empty()) {
        m_stream.close();
        ::unlink(m_temporary.c_str());
    }
    releaseTemporary(m_slot);
}

void AtomicOutput::Commit()
{
    if (m_temporary.empty()) {
        commitAnonymous();
        return;
    }
    if (!m_examined) {
        // Some file systems report a failed write only when the file is closed.
        if (!m_stream.close()) {
            throw Error::cannotWrite(m_destination, errno);
        }
        // A rename that never replaces needs no look at the destination first.
        if (::renameat2(AT_FDCWD, m_temporary.c_str(), AT_FDCWD, m_destination.c_str(), RENAME_NOREPLACE) == 0) {
            m_committed = true;
            releaseTemporary(std::exchange(m_slot, -1));
            return;
        }
        if (errno != EEXIST && errno != EINVAL && errno != ENOSYS) {
            throw Error::cannotCreate(m_destination, errno);
        }
        // Something has taken the name since the caller looked, or the file system cannot
        // rename without replacing: the destination is examined now as it would have been at first.
        const int fd = ::open(m_temporary.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0) {
            throw Error::cannotWrite(m_destination, errno);
        }
        m_stream = FileStream(fd);
        const std::optional<struct stat> existing = examineDestination(m_destination, m_input, m_replaced);
        if (m_replaced.descriptor() >= 0) {
            takeOverPermissions(fd, *existing);
        }
        m_examined = true;
    }
    replaceExamined();
}

void AtomicOutput::commitAnonymous()
{
    // A link never replaces: the name is given only while nothing has it.
    if (linkAnonymous(m_stream.descriptor(), m_destination) == 0) {
        const std::optional<FileIdentity> written = IdentityOf(m_stream);
        // Some file systems report a failed write only when the file is closed: the name then goes again.
        if (!m_stream.close()) {
            const int reason = errno;
            struct stat named {};
            if (written && ::lstat(m_destination.c_str(), &named) == 0 && identityOfStatus(named).sameFile(*written)) {
                ::unlink(m_destination.c_str());
            }
            throw Error::cannotWrite(m_destination, reason);
        }
        m_committed = true;
        return;
    }
    if (errno != EEXIST) {
        throw Error::cannotCreate(m_destination, errno);
    }
    // Something has taken the name since the caller looked: the file gets a temporary name, and the
    // destination is examined now as it would have been at first.
    makeUnderTemporaryName(m_destination, m_temporary, m_slot,
                           [&](const std::string& path) { return linkAnonymous(m_stream.descriptor(), path); });
    m_examined = true;
    const std::optional<struct stat> existing = examineDestination(m_destination, m_input, m_replaced);
    if (m_replaced.descriptor() >= 0) {
        takeOverPermissions(m_stream.descriptor(), *existing);
    }
    replaceExamined();
}

void AtomicOutput::replaceExamined()
{
    if (m_replaced.descriptor() >= 0 && ::fsync(m_stream.descriptor()) != 0) {
        throw Error::cannotWrite(m_destination, errno);
    }
    // Some file systems report a failed write only when the file is closed.
    if (!m_stream.close()) {
        throw Error::cannotWrite(m_destination, errno);
    }
    if (::rename(m_temporary.c_str(), m_destination.c_str()) != 0) {
        throw Error::cannotCreate(m_destination, errno);
    }
    m_committed = true;
    releaseTemporary(std::exchange(m_slot, -1));
    m_replaced.close();
}

void PrepareProcessForFileWork()
{
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
        struct sigaction current {};
        ::sigaction(signal, nullptr, &current);
        if (current.sa_handler == SIG_IGN) {
            continue; // started to ignore it (nohup): keep it so
        }
        struct sigaction action {};
        action.sa_handler = removeTemporariesAndEnd;
        ::sigemptyset(&action.sa_mask);
        ::sigaction(signal, &action, nullptr);
    }
    ::signal(SIGXFSZ, SIG_IGN);
}

void SyncFileSystemsOf(const std::vector<std::string>& paths)
{
    std::set<dev_t> flushed;
    for (const auto& path : paths) {
        const int fd = ::open(folderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0) {
            throw Error::cannotWrite(path, errno);
        }
        struct stat status {};
        const bool known = ::fstat(fd, &status) == 0 && flushed.count(status.st_dev) != 0;
        const int result = known ? 0 : ::syncfs(fd);
        const int reason = errno;
        ::close(fd);
        if (result != 0) {
            throw Error::cannotWrite(path, reason);
        }
        flushed.insert(status.st_dev);
    }
}

FileStream OpenFileForWipe(const std::string& path, FileIdentity& identity)
{
    // Look before opening: opening a device or FIFO can have effects of its own.
    struct stat before {};
    if (::lstat(path.c_str(), &before) != 0) {
        throw Error::cannotOpen(path, errno);
    }
    if (S_ISLNK(before.st_mode)) {
        throw Error::cannotOpen(path, ELOOP);
    }
    if (!S_ISREG(before.st_mode)) {
        throw Error::cannotOpen(path, notRegularReason(before.st_mode));
    }

    // Without blocking, even should a FIFO have taken its place since the look.
    const int fd = ::open(path.c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        // Another process's lease on the file refuses a non-blocking open: the file is busy.
        throw Error::cannotOpen(path, errno == EWOULDBLOCK ? kBusy : errno);
    }
    FileStream file(fd);
    if (!lockExclusively(fd)) {
        throw Error::cannotOpen(path, kBusy);
    }

    // A lease break is announced by a signal, SIGIO by default, which would end the process; SIGURG
    // is ignored unless a handler is installed, and the opener then waits for our close instead.
    ::fcntl(fd, F_SETSIG, SIGURG);
    if (::fcntl(fd, F_SETLEASE, F_WRLCK) != 0 && errno == EAGAIN) {
        throw Error::cannotOpen(path, kBusy);
    }
    // Other failures (a file system without leases, a file of another owner) leave only the lock.

    // Read once the file is ours: nobody else can change it from now on.
    struct stat opened {};
    if (::fstat(fd, &opened) != 0) {
        throw Error::cannotOpen(path, errno);
    }
    if (!S_ISREG(opened.st_mode) || opened.st_dev != before.st_dev || opened.st_ino != before.st_ino) {
        throw Error::cannotOpen(path, kBusy); // replaced between the look and the open
    }
    identity = identityOfStatus(opened);
    return file;
}

namespace {

using Extents = std::vector<std::pair<std::int64_t, std::int64_t>>;

// The file's allocated extents as the file system maps them, written or not: an extent allocated
// but unwritten (fallocate) reads as zeros and counts as a hole for SEEK_DATA, yet its blocks may
// still hold the file's old bytes. Nothing where the file system has no such map.
std::optional<Extents> mappedExtents(int fd, std::int64_t length)
{
    constexpr unsigned kBatch = 64;
    // The header is followed by its extents (a flexible array member).
    std::vector<std::uint64_t> storage((sizeof(fiemap) + kBatch * sizeof(fiemap_extent)) / sizeof(std::uint64_t) + 1);
    auto* map = reinterpret_cast<fiemap*>(storage.data());
    Extents result;
    for (std::uint64_t at = 0; at < static_cast<std::uint64_t>(length);) {
        std::fill(storage.begin(), storage.end(), 0);
        map->fm_start = at;
        map->fm_length = static_cast<std::uint64_t>(length) - at;
        map->fm_flags = FIEMAP_FLAG_SYNC; // delayed allocations get their blocks first
        map->fm_extent_count = kBatch;
        if (::ioctl(fd, FS_IOC_FIEMAP, map) != 0) {
            return std::nullopt;
        }
        if (map->fm_mapped_extents == 0) {
            break;
        }
        bool last = false;
        for (unsigned i = 0; i < map->fm_mapped_extents; ++i) {
            const fiemap_extent& extent = map->fm_extents[i];
            const auto start = static_cast<std::int64_t>(extent.fe_logical);
            const auto end = std::min(length, static_cast<std::int64_t>(extent.fe_logical + extent.fe_length));
            if (start < end) {
                result.emplace_back(start, end);
            }
            at = extent.fe_logical + extent.fe_length;
            last = (extent.fe_flags & FIEMAP_EXTENT_LAST) != 0;
        }
        if (last) {
            break;
        }
    }
    return result;
}

} // namespace

std::vector<std::pair<std::int64_t, std::int64_t>> DataExtents(const FileStream& file, std::int64_t length)
{
    if (auto mapped = mappedExtents(file.descriptor(), length)) {
        return *mapped;
    }
    std::vector<std::pair<std::int64_t, std::int64_t>> extents;
    for (std::int64_t at = 0; at < length;) {
        const off_t start = ::lseek(file.descriptor(), at, SEEK_DATA);
        if (start < 0) {
            if (errno == ENXIO) {
                break; // nothing but a hole from here on
            }
            return {{at, length}};
        }
        if (start >= length) {
            break;
        }
        const off_t end = ::lseek(file.descriptor(), start, SEEK_HOLE);
        if (end < 0) {
            return {{at, length}};
        }
        extents.emplace_back(start, std::min<std::int64_t>(end, length));
        at = end;
    }
    return extents;
}

bool SyncFile(const FileStream& file)
{
    // The data and what is needed to read it back; a change of the modification time alone would
    // cost a journal commit per call and protect nothing.
    return ::fdatasync(file.descriptor()) == 0;
}

int DeleteOpenFile(const std::string& path, FileStream& /*file*/, const FileIdentity& identity)
{
    const std::string folder = folderOf(path);
    const std::string name = path.substr(DirectoryPart(path).size());
    const int directory = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (directory < 0) {
        return errno;
    }
    struct stat entry {};
    int reason = 0;
    if (::fstatat(directory, name.c_str(), &entry, AT_SYMLINK_NOFOLLOW) != 0) {
        reason = errno;
    } else if (!identityOfStatus(entry).sameFile(identity)) {
        reason = kBusy; // the name now stands for another file, which stays
    } else if (::unlinkat(directory, name.c_str(), 0) != 0) {
        reason = errno;
    }
    ::close(directory);
    return reason;
}

} // namespace veltrim::platform
