/*
 * Turns system error codes into text, and gives names and tests for the codes that callers need to
 * tell apart, so they need not use the Windows constants themselves.
 */
#include "platform/Error.h"

#include "platform/windows/WideText.h"
#include "platform/windows/WinApi.h"

namespace veltrim {

std::string SystemErrorText(int errorCode)
{
    wchar_t* text = nullptr;
    // The system allocates the buffer and writes its address into `text`, hence the cast. Inserts
    // such as %1 stay as they are, since no arguments are passed for them.
    const DWORD length =
        ::FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                         nullptr, static_cast<DWORD>(errorCode), 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    if (length == 0 || text == nullptr) {
        // The code is shown unsigned: -1 becomes "Error 4294967295".
        return "Error " + std::to_string(static_cast<unsigned long>(errorCode));
    }
    std::wstring message(text, length);
    ::LocalFree(text);
    // The system's texts end with a line break.
    while (!message.empty() && (message.back() == L'\n' || message.back() == L'\r' || message.back() == L' ')) {
        message.pop_back();
    }
    return platform::Narrow(message);
}

namespace platform {

const int kFileBusy = ERROR_SHARING_VIOLATION;
const int kIsLink = ERROR_STOPPED_ON_SYMLINK;
const int kIoError = ERROR_WRITE_FAULT;

int LastError()
{
    return static_cast<int>(::GetLastError());
}

void ClearLastError()
{
    ::SetLastError(0);
}

bool IsNotFound(int errorCode)
{
    // The second code is what a missing parent folder gives.
    return errorCode == ERROR_FILE_NOT_FOUND || errorCode == ERROR_PATH_NOT_FOUND;
}

} // namespace platform

} // namespace veltrim
