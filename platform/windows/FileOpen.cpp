#include "platform/FileOpen.h"

#include "platform/Error.h"
#include "platform/Paths.h"
#include "platform/TemporaryName.h"
#include "platform/windows/FileInfo.h"
#include "platform/windows/WideText.h"

#include <utility>

#include <winioctl.h>

namespace veltrim::platform {

namespace {

// The reason given for a path that exists but is no regular file.
int notRegularReason(EntryKind kind)
{
    switch (kind) {
    case EntryKind::SymbolicLink: return ERROR_STOPPED_ON_SYMLINK;
    case EntryKind::Directory: return ERROR_DIRECTORY_NOT_SUPPORTED;
    default: return ERROR_INVALID_FUNCTION;
    }
}

// Opens an existing regular file, never through a link in its place, shared with nobody (`share`
// 0) or only as given; returns the handle, or INVALID_HANDLE_VALUE with `reason` set.
HANDLE openRegular(const std::string& path, DWORD access, DWORD share, int& reason)
{
    const HANDLE file = ::CreateFileW(SystemPath(path).c_str(), access, share, nullptr, OPEN_EXISTING,
                                      FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        reason = static_cast<int>(::GetLastError());
        return file;
    }
    const auto kind = KindOfHandle(file);
    if (kind != EntryKind::RegularFile) {
        reason = kind ? notRegularReason(*kind) : static_cast<int>(::GetLastError());
        ::CloseHandle(file);
        return INVALID_HANDLE_VALUE;
    }
    return file;
}

// How an unfinished temporary goes (AtomicOutput::m_slot): with its handle, or by the destructor.
constexpr int kGoesWithHandle = 1;
constexpr int kRemovedByDestructor = 0;

std::string folderOf(const std::string& path)
{
    const std::string folder = DirectoryPart(path);
    return folder.empty() ? IncludeTrailingSeparator(CurrentDirectory()) : folder;
}

} // namespace

std::optional<FileIdentity> IdentityOf(const FileStream& file)
{
    return IdentityOfHandle(handleOf(file.native()));
}

// The open itself refuses anything but a regular file, with no effects of its own: there is no look
// before it to skip.
FileStream OpenInputFile(const std::string& path, FileIdentity* identity, Looked /*looked*/)
{
    // Shared with nobody: no other program writes the file while it is read.
    int reason = 0;
    const HANDLE handle = openRegular(path, GENERIC_READ, 0, reason);
    if (handle == INVALID_HANDLE_VALUE) {
        throw Error::cannotOpen(path, reason);
    }
    FileStream file(nativeOf(handle));
    if (identity != nullptr) {
        const auto known = IdentityOfHandle(handle);
        if (!known) {
            throw Error::cannotOpen(path, LastError());
        }
        *identity = *known;
    }
    return file;
}

// The destination is examined first whatever the caller has seen: skipping that look needs a rename
// at Commit that refuses to replace, which this backend does not use.
AtomicOutput::AtomicOutput(const std::string& destination, const FileIdentity& input, Looked /*looked*/)
    : m_destination(destination)
    , m_stream(kNoFile)
    , m_replaced(kNoFile)
{
    int reason = 0;
    if (const auto existing = StatusOfPath(destination, false, reason)) {
        // The input under another name, a hard link or a link to it would be destroyed by the rename.
        int ignored = 0;
        const auto target =
            existing->kind == EntryKind::SymbolicLink ? StatusOfPath(destination, true, ignored) : existing;
        if (target && target->identity.sameFile(input)) {
            throw Error::cannotCreate(destination, kFileBusy);
        }
        if (existing->kind == EntryKind::RegularFile) {
            // A file that could not be written in place is not replaced either. Others may not open
            // it while it is held; the rename that replaces it is let through.
            const HANDLE replaced = openRegular(destination, GENERIC_WRITE, FILE_SHARE_DELETE, reason);
            if (replaced == INVALID_HANDLE_VALUE) {
                throw Error::cannotCreate(destination, reason);
            }
            m_replaced = FileStream(nativeOf(replaced));
        } else if (existing->kind != EntryKind::SymbolicLink) {
            throw Error::cannotCreate(destination, notRegularReason(existing->kind));
        }
    } else if (!IsNotFound(reason)) {
        throw Error::cannotCreate(destination, reason);
    }

    const std::string folder = folderOf(destination);
    HANDLE file = INVALID_HANDLE_VALUE;
    for (int attempt = 0; file == INVALID_HANDLE_VALUE && attempt < 100; ++attempt) {
        m_temporary = folder + TemporaryFileName();
        file = ::CreateFileW(SystemPath(m_temporary).c_str(), GENERIC_READ | GENERIC_WRITE | DELETE, 0, nullptr,
                             CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file == INVALID_HANDLE_VALUE && ::GetLastError() != ERROR_FILE_EXISTS) {
            break;
        }
    }
    if (file == INVALID_HANDLE_VALUE) {
        const int failure = LastError();
        m_temporary.clear();
        throw Error::cannotCreate(destination, failure);
    }
    m_stream = FileStream(nativeOf(file));
    // Until it is committed the temporary goes when its handle closes, also when the process ends
    // in any way; where the file system cannot do that, the destructor removes it.
    m_slot = MarkForDeletion(file, true) ? kGoesWithHandle : kRemovedByDestructor;
}

AtomicOutput::~AtomicOutput()
{
    if (!m_committed && !m_temporary.empty()) {
        m_stream.close();
        if (m_slot == kRemovedByDestructor) {
            ::DeleteFileW(SystemPath(m_temporary).c_str());
        }
    }
}

void AtomicOutput::Commit()
{
    // No flush of a whole file system is open to ordinary users here: each output is forced out
    // before it takes its name, and the rename itself is written through.
    const HANDLE file = handleOf(m_stream.native());
    if (!::FlushFileBuffers(file)) {
        throw Error::cannotWrite(m_destination, LastError());
    }
    if (m_slot == kGoesWithHandle && !MarkForDeletion(file, false)) {
        throw Error::cannotWrite(m_destination, LastError());
    }
    m_slot = kRemovedByDestructor; // from here on
    if (!m_stream.close()) {
        throw Error::cannotWrite(m_destination, LastError());
    }
    // A file still open cannot be replaced: let go of the destination only now.
    m_replaced.close();
    if (!::MoveFileExW(SystemPath(m_temporary).c_str(), SystemPath(m_destination).c_str(),
                       MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        throw Error::cannotCreate(m_destination, LastError());
    }
    m_committed = true;
}

void PrepareProcessForFileWork()
{
    // Unfinished temporaries are marked to go when their handles close, which the system does
    // however the process ends; nothing to install. Console output is UTF-8, as the texts are.
    ::SetConsoleOutputCP(CP_UTF8);
}

void SyncFileSystemsOf(const std::vector<std::string>& /*paths*/)
{
    // Every output was forced out when it was committed (see AtomicOutput::Commit).
}

FileStream OpenFileForWipe(const std::string& path, FileIdentity& identity)
{
    // Shared with nobody: no other program can open, rename or delete the file while it is held.
    int reason = 0;
    const HANDLE handle = openRegular(path, GENERIC_READ | GENERIC_WRITE | DELETE, 0, reason);
    if (handle == INVALID_HANDLE_VALUE) {
        throw Error::cannotOpen(path, reason);
    }
    FileStream file(nativeOf(handle));
    const auto known = IdentityOfHandle(handle);
    if (!known) {
        throw Error::cannotOpen(path, LastError());
    }
    identity = *known;
    return file;
}

std::vector<std::pair<std::int64_t, std::int64_t>> DataExtents(const FileStream& file, std::int64_t length)
{
    std::vector<std::pair<std::int64_t, std::int64_t>> whole;
    if (length > 0) {
        whole.emplace_back(0, length);
    }
    const HANDLE handle = handleOf(file.native());
    BY_HANDLE_FILE_INFORMATION information{};
    if (!::GetFileInformationByHandle(handle, &information)
        || (information.dwFileAttributes & FILE_ATTRIBUTE_SPARSE_FILE) == 0) {
        return whole;
    }
    std::vector<std::pair<std::int64_t, std::int64_t>> extents;
    FILE_ALLOCATED_RANGE_BUFFER query{};
    query.FileOffset.QuadPart = 0;
    query.Length.QuadPart = length;
    FILE_ALLOCATED_RANGE_BUFFER ranges[64];
    for (;;) {
        DWORD returned = 0;
        const BOOL complete = ::DeviceIoControl(handle, FSCTL_QUERY_ALLOCATED_RANGES, &query, sizeof query, ranges,
                                                sizeof ranges, &returned, nullptr);
        if (!complete && ::GetLastError() != ERROR_MORE_DATA) {
            return whole;
        }
        const std::size_t count = returned / sizeof ranges[0];
        for (std::size_t i = 0; i < count; ++i) {
            const std::int64_t start = ranges[i].FileOffset.QuadPart;
            const std::int64_t end = std::min(length, start + ranges[i].Length.QuadPart);
            if (start < end) {
                extents.emplace_back(start, end);
            }
        }
        if (complete || count == 0) {
            return extents;
        }
        const std::int64_t next = ranges[count - 1].FileOffset.QuadPart + ranges[count - 1].Length.QuadPart;
        query.FileOffset.QuadPart = next;
        query.Length.QuadPart = length - next;
    }
}

bool SyncFile(const FileStream& file)
{
    return ::FlushFileBuffers(handleOf(file.native())) != 0;
}

int DeleteOpenFile(const std::string& /*path*/, FileStream& file, const FileIdentity& identity)
{
    // Held with no sharing since it was opened, the file cannot have been renamed or replaced: the
    // handle still stands for the name. It goes when the handle closes, which is now.
    const HANDLE handle = handleOf(file.native());
    const auto now = IdentityOfHandle(handle);
    if (!now || !now->sameFile(identity)) {
        return kFileBusy;
    }
    if (!MarkForDeletion(handle, true)) {
        return LastError();
    }
    return file.close() ? 0 : LastError();
}

} // namespace veltrim::platform
