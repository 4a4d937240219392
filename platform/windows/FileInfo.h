// What the system tells of an open file: its identity and its kind.
#pragma once

#include "platform/Directory.h"
#include "platform/FileOpen.h"
#include "platform/windows/WinApi.h"

#include <optional>

namespace veltrim::platform {

// Opened so, a file or folder stays open to every other use, deletion included.
inline constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

inline HANDLE handleOf(NativeFile file)
{
    return reinterpret_cast<HANDLE>(file);
}

inline NativeFile nativeOf(HANDLE handle)
{
    return handle == INVALID_HANDLE_VALUE || handle == nullptr ? kNoFile : reinterpret_cast<NativeFile>(handle);
}

// Device, file index, size and times of an open file; nothing, with the reason as the last error,
// when the system cannot tell.
std::optional<FileIdentity> IdentityOfHandle(HANDLE file);

// The kind and identity of a path's entry as it stands, a link as the link; with `followLink`, of
// what it leads to. Nothing, with `reason` (also the last error), when there is none.
std::optional<EntryStatus> StatusOfPath(const std::string& path, bool followLink, int& reason);

// Symbolic links and junctions are links; other reparse points (placeholders of cloud storage,
// deduplicated files) stand for their own data.
EntryKind KindOfAttributes(DWORD attributes, DWORD reparseTag);
std::optional<EntryKind> KindOfHandle(HANDLE file);

// Opens `name` inside the open folder `directory` without following a link in its place, like
// openat(O_NOFOLLOW); options add FILE_DIRECTORY_FILE or FILE_NON_DIRECTORY_FILE. INVALID_HANDLE_VALUE
// with the reason as the last error on failure.
HANDLE OpenRelative(HANDLE directory, const std::string& name, ACCESS_MASK access, ULONG options);

// Marks an open file (opened with DELETE access) to go when its last handle closes.
bool MarkForDeletion(HANDLE file, bool remove);

// Keeps the system's last error across clean-up calls that may change it.
class LastErrorKeeper {
public:
    LastErrorKeeper()
        : m_error(::GetLastError())
    {
    }
    ~LastErrorKeeper() { ::SetLastError(m_error); }
    LastErrorKeeper(const LastErrorKeeper&) = delete;
    LastErrorKeeper& operator=(const LastErrorKeeper&) = delete;

private:
    DWORD m_error;
};

// Closes a handle without changing the last error.
inline void CloseKeepingError(HANDLE handle)
{
    const LastErrorKeeper keep;
    ::CloseHandle(handle);
}

} // namespace veltrim::platform
