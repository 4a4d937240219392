#include "platform/FileInUse.h"

#include "platform/windows/WideText.h"
#include "platform/windows/WinApi.h"

namespace veltrim::platform {

bool IsFileOpenElsewhere(const std::string& path)
{
    // Opening without sharing fails while any other handle is open on the file.
    const HANDLE file = ::CreateFileW(SystemPath(path).c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return ::GetLastError() == ERROR_SHARING_VIOLATION;
    }
    ::CloseHandle(file);
    return false;
}

} // namespace veltrim::platform
