#include "platform/FileOpen.h"

#include "platform/Error.h"
#include "platform/FileSet.h"
#include "platform/linux/Descriptor.h"
#include "platform/linux/FileOpenShared.h"
#include "platform/linux/Permissions.h"
#include "platform/linux/ReachablePath.h"
#include "platform/linux/StatIdentity.h"
#include "platform/linux/Temporaries.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace veltrim::platform {

namespace {

// The destination as it is, when there is one: refuses, with the errors AtomicOutput promises, one
// that must not be replaced, and leaves a regular file that may be open and locked in `replaced`.
std::optional<struct stat> examineDestination(const std::string& destination, const FileIdentity& input,
                                              const OutputGuard& guard, FileStream& replaced)
{
    struct stat existing = {};
    if (::lstat(ReachablePath(destination).c_str(), &existing) != 0) {
        if (errno != ENOENT) {
            throw Error::cannotCreate(destination, errno);
        }
        return std::nullopt;
    }
    // The input under another name, a hard link or a link to it would be destroyed by the rename.
    struct stat target = existing;
    const bool designatesInput =
        (!S_ISLNK(existing.st_mode) || ::stat(ReachablePath(destination).c_str(), &target) == 0)
        && identityOfStatus(target).sameFile(input);
    if (designatesInput) {
        throw Error::cannotCreate(destination, kBusy);
    }
    if (guard.batch != nullptr && IsBatchFile(*guard.batch, guard.member, destination, identityOfStatus(target))) {
        throw InTheWay(destination);
    }
    if (guard.keepExisting) {
        throw Error::cannotCreate(destination, EEXIST);
    }
    if (S_ISREG(existing.st_mode)) {
        // A file that could not be written in place is not replaced either. It is read too where it
        // may be, to compare it with what takes its place.
        struct stat opened = {};
        int fd = openRegular(destination, O_RDWR | O_NOFOLLOW, opened);
        if (fd == -EACCES) {
            fd = openRegular(destination, O_WRONLY | O_NOFOLLOW, opened);
        }
        if (fd == -ENOENT) {
            // Gone since it was looked at: some FAT drivers through FUSE put a file in place of
            // another by moving the old one aside first, so another output of the batch under
            // another spelling, or another program, may be half way through. The destination is
            // then absent, as a look a moment later would have found it; Commit looks again.
            return std::nullopt;
        }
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
    const PathReach reach = reachOf(path);
    if (!descriptorRefused.load(std::memory_order_relaxed)) {
        const int linked = ::linkat(fd, "", reach.folder, reach.name.c_str(), AT_EMPTY_PATH);
        if (linked == 0 || errno != ENOENT) {
            return linked;
        }
    }
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    const int linked = ::linkat(AT_FDCWD, self.c_str(), reach.folder, reach.name.c_str(), AT_SYMLINK_FOLLOW);
    if (linked == 0) {
        descriptorRefused.store(true, std::memory_order_relaxed);
    }
    return linked;
}

} // namespace

// A temporary with a name is removed by the signal handlers too, through the slot it holds
// (platform/linux/Temporaries.h) until it is committed or removed.
struct AtomicOutput::Backend {
    int slot = -1;
    // The temporary's data is on the device already.
    bool flushed = false;

    // Forces out the data of a temporary that replaces a file, once, so that a crash after the
    // rename finds the new file complete.
    static void flushReplacing(AtomicOutput& out);

    // Names a file made without a name, where the destination was found absent.
    static void commitAnonymous(AtomicOutput& out);
    // Puts the temporary in place of a destination that was looked at, the careful way; the caller
    // holds the batch's turn, if there is a batch.
    static void replaceExamined(AtomicOutput& out);
};

AtomicOutput::AtomicOutput(const std::string& destination, const FileIdentity& input, PathCheck check,
                           const OutputGuard& guard)
    : m_destination(destination)
    , m_guard(guard)
    , m_input(input)
    , m_stream(-1)
    , m_replaced(-1)
    , m_backend(std::make_unique<Backend>())
    , m_knownAbsent(check == PathCheck::JustDone)
{
    // A replaced file keeps its own permissions; until then the temporary grants no more than both.
    mode_t mode = input.mode & 0666;
    std::optional<struct stat> existing;
    if (!m_knownAbsent) {
        existing = examineDestination(destination, input, m_guard, m_replaced);
        if (DescriptorOf(m_replaced) >= 0) {
            mode &= existing->st_mode;
        }
    }

    if (m_knownAbsent && canNameAnonymousFiles()) {
        // A destination found absent gets a file without a name, given its name by Commit: nothing is
        // left behind however the process ends, and no temporary entry is made and renamed.
        const PathReach reach = reachOf(destination);
        const int anonymous =
            reach.folder == AT_FDCWD
                ? ::open(ReachablePath(folderOf(destination)).c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, mode)
                : ::openat(reach.folder, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, mode);
        if (anonymous >= 0) {
            m_stream = FileStream(anonymous);
            return;
        }
        // File systems without such files, and every failure, take the named way, which reports it.
    }

    const int fd = makeUnderTemporaryName(destination, m_temporary, m_backend->slot, [&](const std::string& path) {
        return ::open(ReachablePath(path).c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    });
    m_stream = FileStream(fd);
    if (DescriptorOf(m_replaced) >= 0) {
        takeOverPermissions(fd, DescriptorOf(m_replaced), *existing);
    }
}

AtomicOutput::~AtomicOutput()
{
    if (!m_committed && !m_temporary.empty()) {
        m_stream.close();
        ::unlink(ReachablePath(m_temporary).c_str());
    }
    releaseTemporary(m_backend->slot);
}

namespace {

// The batch's turn to look at a destination and rename over it as one step: a rename that never
// replaces (or a link) needs none.
std::unique_lock<std::mutex> batchTurn(const OutputGuard& guard)
{
    return guard.batch != nullptr ? std::unique_lock(guard.batch->CommitTurn()) : std::unique_lock<std::mutex>();
}

} // namespace

void AtomicOutput::Commit()
{
    if (m_temporary.empty()) {
        Backend::commitAnonymous(*this);
        return;
    }
    if (m_knownAbsent) {
        // Some file systems report a failed write only when the file is closed.
        if (!m_stream.close()) {
            throw Error::cannotWrite(m_destination, errno);
        }
        // A rename that never replaces needs no look at the destination first.
        if (::renameat2(AT_FDCWD, ReachablePath(m_temporary).c_str(), AT_FDCWD, ReachablePath(m_destination).c_str(),
                        RENAME_NOREPLACE)
            == 0) {
            m_committed = true;
            joinBatch();
            releaseTemporary(std::exchange(m_backend->slot, -1));
            return;
        }
        if (errno != EEXIST && errno != EINVAL && errno != ENOSYS) {
            throw Error::cannotCreate(m_destination, errno);
        }
        // Something has taken the name since the caller looked, or the file system cannot
        // rename without replacing: the destination is examined now as it would have been at first.
        const auto turn = batchTurn(m_guard);
        const int fd = ::open(ReachablePath(m_temporary).c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0) {
            throw Error::cannotWrite(m_destination, errno);
        }
        m_stream = FileStream(fd);
        const std::optional<struct stat> existing = examineDestination(m_destination, m_input, m_guard, m_replaced);
        if (DescriptorOf(m_replaced) >= 0) {
            takeOverPermissions(fd, DescriptorOf(m_replaced), *existing);
        }
        m_knownAbsent = false;
        Backend::replaceExamined(*this);
        return;
    }
    // The flush waits for the device, and outside the batch's turn the flushes of other outputs
    // wait with it: a file system commits its journal once for all the flushes waiting on it.
    Backend::flushReplacing(*this);
    // Some file systems report a failed write only when the file is closed.
    if (!m_stream.close()) {
        throw Error::cannotWrite(m_destination, errno);
    }
    {
        const auto turn = batchTurn(m_guard);
        Backend::replaceExamined(*this);
    }
    // The replaced file is freed when its last descriptor goes, which on a file system that
    // discards freed blocks waits for the device: no other output waits for that turn with it.
    m_replaced.close();
}

void AtomicOutput::Backend::flushReplacing(AtomicOutput& out)
{
    if (out.m_backend->flushed || DescriptorOf(out.m_replaced) < 0) {
        return;
    }
    if (::fsync(DescriptorOf(out.m_stream)) != 0) {
        throw Error::cannotWrite(out.m_destination, errno);
    }
    out.m_backend->flushed = true;
}

void AtomicOutput::Backend::commitAnonymous(AtomicOutput& out)
{
    // A link never replaces: the name is given only while nothing has it.
    if (linkAnonymous(DescriptorOf(out.m_stream), out.m_destination) == 0) {
        const std::optional<FileIdentity> written = IdentityOf(out.m_stream);
        // Some file systems report a failed write only when the file is closed: the name then goes again.
        if (!out.m_stream.close()) {
            const int reason = errno;
            struct stat named = {};
            const ReachablePath destination(out.m_destination);
            if (written && ::lstat(destination.c_str(), &named) == 0 && identityOfStatus(named).sameFile(*written)) {
                ::unlink(destination.c_str());
            }
            throw Error::cannotWrite(out.m_destination, reason);
        }
        out.m_committed = true;
        out.joinBatch();
        return;
    }
    if (errno != EEXIST) {
        throw Error::cannotCreate(out.m_destination, errno);
    }
    // Something has taken the name since the caller looked: the file gets a temporary name, and the
    // destination is examined now as it would have been at first.
    const auto turn = batchTurn(out.m_guard);
    makeUnderTemporaryName(out.m_destination, out.m_temporary, out.m_backend->slot,
                           [&](const std::string& path) { return linkAnonymous(DescriptorOf(out.m_stream), path); });
    out.m_knownAbsent = false;
    const std::optional<struct stat> existing =
        examineDestination(out.m_destination, out.m_input, out.m_guard, out.m_replaced);
    if (DescriptorOf(out.m_replaced) >= 0) {
        takeOverPermissions(DescriptorOf(out.m_stream), DescriptorOf(out.m_replaced), *existing);
    }
    replaceExamined(out);
}

void AtomicOutput::Backend::replaceExamined(AtomicOutput& out)
{
    flushReplacing(out);
    // Some file systems report a failed write only when the file is closed.
    if (!out.m_stream.close()) {
        throw Error::cannotWrite(out.m_destination, errno);
    }
    // Another output of the batch may have taken the name since it was examined, under another
    // spelling: the rename would replace it.
    struct stat now = {};
    if (out.m_guard.batch != nullptr && ::lstat(ReachablePath(out.m_destination).c_str(), &now) == 0
        && IsBatchFile(*out.m_guard.batch, out.m_guard.member, out.m_destination, identityOfStatus(now))) {
        throw InTheWay(out.m_destination);
    }
    if (::rename(ReachablePath(out.m_temporary).c_str(), ReachablePath(out.m_destination).c_str()) != 0) {
        throw Error::cannotCreate(out.m_destination, errno);
    }
    out.m_committed = true;
    out.joinBatch();
    releaseTemporary(std::exchange(out.m_backend->slot, -1));
}

} // namespace veltrim::platform
