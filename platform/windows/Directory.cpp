#include "platform/Directory.h"

#include "platform/Error.h"
#include "platform/Paths.h"
#include "platform/windows/FileInfo.h"
#include "platform/windows/WideText.h"

#include <vector>

#include <winternl.h>

namespace veltrim::platform {

namespace {

// Listing needs the first right, the kind and identity queries the second, and opening children
// relative to the handle the third.
constexpr DWORD kListAccess = FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES | FILE_TRAVERSE | SYNCHRONIZE;

// A folder opened by name; with `followLink` false a link in its place is opened as the link.
HANDLE openFolder(const std::string& path, bool followLink)
{
    // CreateFileW opens a folder only with backup semantics.
    const DWORD flags = FILE_FLAG_BACKUP_SEMANTICS | (followLink ? 0 : FILE_FLAG_OPEN_REPARSE_POINT);
    return ::CreateFileW(SystemPath(ExcludeTrailingSeparator(path)).c_str(), kListAccess, kShareAll, nullptr,
                         OPEN_EXISTING, flags, nullptr);
}

// A folder and not a link to one: anything else is closed, with the reason as the last error.
HANDLE requireFolder(HANDLE handle)
{
    if (handle == INVALID_HANDLE_VALUE) {
        return handle;
    }
    const auto kind = KindOfHandle(handle);
    if (kind == EntryKind::Directory) {
        return handle;
    }
    // An empty kind means the query itself failed. The reason is picked before CloseHandle, which
    // may overwrite the last error.
    const DWORD reason = !kind                             ? ::GetLastError()
                         : kind == EntryKind::SymbolicLink ? ERROR_STOPPED_ON_SYMLINK
                                                           : ERROR_DIRECTORY;
    ::CloseHandle(handle);
    ::SetLastError(reason);
    return INVALID_HANDLE_VALUE;
}

// The entries of an open folder, from its start; the handle stays open.
std::optional<std::vector<DirectoryEntry>> listOpen(HANDLE folder, int& error)
{
    std::vector<DirectoryEntry> entries;
    // Entries are 8-byte aligned records of variable length.
    std::vector<unsigned long long> buffer(8192);
    // The restart class rewinds the listing on the first call, so List can be called again on the
    // same handle; later rounds continue from there.
    FILE_INFO_BY_HANDLE_CLASS request = FileIdBothDirectoryRestartInfo;
    for (;;) {
        if (!::GetFileInformationByHandleEx(folder, request, buffer.data(),
                                            static_cast<DWORD>(buffer.size() * sizeof buffer[0]))) {
            const DWORD reason = ::GetLastError();
            // The end of the listing arrives as a failed call; another error drops the entries
            // gathered so far.
            if (reason == ERROR_NO_MORE_FILES) {
                return entries;
            }
            error = static_cast<int>(reason);
            return std::nullopt;
        }
        request = FileIdBothDirectoryInfo;
        const auto* bytes = reinterpret_cast<const unsigned char*>(buffer.data());
        for (;;) {
            const auto* entry = reinterpret_cast<const FILE_ID_BOTH_DIR_INFO*>(bytes);
            // FileNameLength counts bytes and the name has no terminator: 10 bytes are 5
            // characters.
            const std::wstring_view name(entry->FileName, entry->FileNameLength / sizeof(wchar_t));
            if (name != L"." && name != L"..") {
                // For a reparse point the size of the extended attributes is its tag.
                entries.push_back({Narrow(name), KindOfAttributes(entry->FileAttributes, entry->EaSize)});
            }
            // Offset 0 marks the last record of this batch, not of the folder; the outer loop asks
            // for more.
            if (entry->NextEntryOffset == 0) {
                break;
            }
            bytes += entry->NextEntryOffset;
        }
    }
}

} // namespace

std::optional<EntryStatus> StatusAt(const std::string& path)
{
    int reason = 0;
    return StatusOfPath(ExcludeTrailingSeparator(path), false, reason);
}

std::optional<std::vector<DirectoryEntry>> ListDirectory(const std::string& directory)
{
    const HANDLE folder = requireFolder(openFolder(directory, true));
    if (folder == INVALID_HANDLE_VALUE) {
        return std::nullopt;
    }
    int error = 0;
    auto entries = listOpen(folder, error);
    ::CloseHandle(folder);
    return entries;
}

Directory Directory::Open(const std::string& path, int& error)
{
    const HANDLE folder = requireFolder(openFolder(path, false));
    error = folder == INVALID_HANDLE_VALUE ? static_cast<int>(::GetLastError()) : 0;
    // After a failed open the Directory holds kNoFile and `error` tells why; on success `error` is
    // 0.
    return Directory(nativeOf(folder));
}

Directory Directory::OpenChild(const std::string& name, int& error) const
{
    const HANDLE folder = requireFolder(OpenRelative(handleOf(m_handle), name, kListAccess, FILE_DIRECTORY_FILE));
    error = folder == INVALID_HANDLE_VALUE ? static_cast<int>(::GetLastError()) : 0;
    return Directory(nativeOf(folder));
}

std::optional<std::vector<DirectoryEntry>> Directory::List(int& error) const
{
    return listOpen(handleOf(m_handle), error);
}

std::optional<FileIdentity> Directory::IdentityOf(const std::string& name) const
{
    // No option is given, so files, folders and links open alike; a link gives its own identity.
    const HANDLE file = OpenRelative(handleOf(m_handle), name, FILE_READ_ATTRIBUTES, 0);
    if (file == INVALID_HANDLE_VALUE) {
        return std::nullopt;
    }
    auto identity = IdentityOfHandle(file);
    CloseKeepingError(file);
    return identity;
}

std::optional<FileIdentity> Directory::Identity() const
{
    return IdentityOfHandle(handleOf(m_handle));
}

std::optional<std::uint64_t> Directory::Mount() const
{
    // A volume mounted in a folder is a reparse point, which walks never enter: the volume is enough.
    const auto identity = Identity();
    return identity ? std::optional(identity->device) : std::nullopt;
}

// Returns 0 or the error code. The opened entry is marked and goes once its last handle closes. A
// link, also one to a folder, is removed itself and its target left alone.
int Directory::Remove(const std::string& name, bool directory) const
{
    const HANDLE entry =
        OpenRelative(handleOf(m_handle), name, DELETE | FILE_READ_ATTRIBUTES, directory ? FILE_DIRECTORY_FILE : 0);
    if (entry == INVALID_HANDLE_VALUE) {
        return static_cast<int>(::GetLastError());
    }
    int reason = 0;
    const auto kind = KindOfHandle(entry);
    if (!kind) {
        reason = static_cast<int>(::GetLastError());
    } else if (!directory && *kind == EntryKind::Directory) {
        reason = ERROR_DIRECTORY_NOT_SUPPORTED; // a folder took the place of what was listed
    } else if (!MarkForDeletion(entry, true)) {
        reason = static_cast<int>(::GetLastError());
    }
    ::CloseHandle(entry);
    return reason;
}

} // namespace veltrim::platform
