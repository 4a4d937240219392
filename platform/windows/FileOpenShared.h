// What the Windows backends of FileOpen.h share: how a regular file is opened.
#pragma once

#include "platform/Paths.h"
#include "platform/windows/FileInfo.h"
#include "platform/windows/WideText.h"

#include <string>

namespace veltrim::platform {

// The reason given for a path that exists but is no regular file.
inline int notRegularReason(EntryKind kind)
{
    switch (kind) {
    case EntryKind::SymbolicLink: return ERROR_STOPPED_ON_SYMLINK;
    case EntryKind::Directory: return ERROR_DIRECTORY_NOT_SUPPORTED;
    default: return ERROR_INVALID_FUNCTION;
    }
}

// Opens an existing regular file, never through a link in its place, shared with nobody (`share`
// 0) or only as given; returns the handle, or INVALID_HANDLE_VALUE with `reason` set.
inline HANDLE openRegular(const std::string& path, DWORD access, DWORD share, int& reason)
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

} // namespace veltrim::platform
