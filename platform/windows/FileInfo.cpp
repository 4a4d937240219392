/*
 * Answers what an open file or folder is and which one it is, and opens or deletes entries by
 * handle. StatusOfPath opens a path just long enough to ask KindOfHandle and IdentityOfHandle.
 * OpenRelative uses the native call because CreateFileW cannot look a name up relative to a folder
 * handle. Failures of either kind reach the caller as the thread's last error, so clean-up in
 * between must not disturb it.
 */
#include "platform/windows/FileInfo.h"

#include "platform/windows/WideText.h"

#include <winternl.h>

namespace veltrim::platform {

namespace {

std::int64_t nanoseconds(const LARGE_INTEGER& time)
{
    return time.QuadPart * 100;
}

} // namespace

std::optional<FileIdentity> IdentityOfHandle(HANDLE file)
{
    BY_HANDLE_FILE_INFORMATION information{};
    FILE_BASIC_INFO times{};
    if (!::GetFileInformationByHandle(file, &information)
        || !::GetFileInformationByHandleEx(file, FileBasicInfo, &times, sizeof times)) {
        return std::nullopt;
    }
    FileIdentity identity;
    // The read-only attribute alone decides the mode: read for all, or read and write for all.
    identity.mode = (information.dwFileAttributes & FILE_ATTRIBUTE_READONLY) != 0 ? 0444 : 0666;
    identity.device = information.dwVolumeSerialNumber;
    // The two halves make one 64-bit number: high 1 and low 2 give 0x100000002. The high half is
    // widened first, as a 32-bit value cannot be shifted by 32.
    identity.inode = (static_cast<std::uint64_t>(information.nFileIndexHigh) << 32) | information.nFileIndexLow;
    identity.size = static_cast<std::int64_t>((static_cast<std::uint64_t>(information.nFileSizeHigh) << 32)
                                              | information.nFileSizeLow);
    identity.modified = nanoseconds(times.LastWriteTime);
    identity.changed = nanoseconds(times.ChangeTime);
    identity.links = information.nNumberOfLinks;
    return identity;
}

EntryKind KindOfAttributes(DWORD attributes, DWORD reparseTag)
{
    // Tested before the directory attribute: a junction or a link to a folder carries both and
    // would otherwise pass for a folder.
    if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0
        && (reparseTag == IO_REPARSE_TAG_SYMLINK || reparseTag == IO_REPARSE_TAG_MOUNT_POINT)) {
        return EntryKind::SymbolicLink;
    }
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        return EntryKind::Directory;
    }
    if ((attributes & FILE_ATTRIBUTE_DEVICE) != 0) {
        return EntryKind::Other;
    }
    return EntryKind::RegularFile;
}

std::optional<EntryKind> KindOfHandle(HANDLE file)
{
    FILE_ATTRIBUTE_TAG_INFO tag{};
    if (!::GetFileInformationByHandleEx(file, FileAttributeTagInfo, &tag, sizeof tag)) {
        return std::nullopt;
    }
    const EntryKind kind = KindOfAttributes(tag.FileAttributes, tag.ReparseTag);
    // Attributes do not set a pipe or a console apart from a file; the file type does.
    if (kind == EntryKind::RegularFile && ::GetFileType(file) != FILE_TYPE_DISK) {
        return EntryKind::Other;
    }
    return kind;
}

std::optional<EntryStatus> StatusOfPath(const std::string& path, bool followLink, int& reason)
{
    const DWORD flags = FILE_FLAG_BACKUP_SEMANTICS | (followLink ? 0 : FILE_FLAG_OPEN_REPARSE_POINT);
    // Asking for attributes alone, the open succeeds even while another handle shares the file
    // with nobody.
    const HANDLE file = ::CreateFileW(SystemPath(path).c_str(), FILE_READ_ATTRIBUTES, kShareAll, nullptr, OPEN_EXISTING,
                                      flags, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        reason = static_cast<int>(::GetLastError());
        return std::nullopt;
    }
    const auto kind = KindOfHandle(file);
    const auto identity = IdentityOfHandle(file);
    // Taken before the handle closes; it has a meaning only when nothing is returned.
    reason = static_cast<int>(::GetLastError());
    CloseKeepingError(file);
    if (!kind || !identity) {
        return std::nullopt;
    }
    return EntryStatus{*kind, *identity};
}

HANDLE OpenRelative(HANDLE directory, const std::string& name, ACCESS_MASK access, ULONG options)
{
    std::wstring wide = Widen(name);
    // The length field holds bytes in 16 bits, so at most 32767 characters (65534 bytes) fit. A
    // separator would reach beyond the folder's own entries.
    if (wide.empty() || wide.size() * sizeof(wchar_t) > 0xfffe || wide.find_first_of(L"\\/") != std::wstring::npos) {
        ::SetLastError(ERROR_INVALID_NAME);
        return INVALID_HANDLE_VALUE;
    }
    UNICODE_STRING objectName{};
    objectName.Buffer = wide.data();
    objectName.Length = static_cast<USHORT>(wide.size() * sizeof(wchar_t));
    objectName.MaximumLength = objectName.Length;
    OBJECT_ATTRIBUTES attributes{};
    InitializeObjectAttributes(&attributes, &objectName, OBJ_CASE_INSENSITIVE, directory, nullptr);
    IO_STATUS_BLOCK status{};
    HANDLE opened = INVALID_HANDLE_VALUE;
    const NTSTATUS result =
        ::NtCreateFile(&opened, access | SYNCHRONIZE, &attributes, &status, nullptr, 0, kShareAll, FILE_OPEN,
                       options | FILE_OPEN_REPARSE_POINT | FILE_SYNCHRONOUS_IO_NONALERT, nullptr, 0);
    // Negative statuses are failures, translated so that callers can read the last error as after
    // a Win32 call.
    if (result < 0) {
        ::SetLastError(::RtlNtStatusToDosError(result));
        return INVALID_HANDLE_VALUE;
    }
    return opened;
}

// With `remove` false an earlier mark is taken back and the file stays.
bool MarkForDeletion(HANDLE file, bool remove)
{
    // Its one member is named after a macro of the system headers: set it by position.
    FILE_DISPOSITION_INFO disposition{static_cast<BOOLEAN>(remove ? TRUE : FALSE)};
    return ::SetFileInformationByHandle(file, FileDispositionInfo, &disposition, sizeof disposition) != 0;
}

} // namespace veltrim::platform
