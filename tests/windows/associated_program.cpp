// Stands in for the program that the system associates with a file type: it wants the file as its
// one argument, takes its time (a caller that did not wait would find the file unchanged), appends
// a line to the file and ends with a status of its own.
#include "platform/windows/WinApi.h"

#include <shellapi.h>

namespace {

constexpr char kLine[] = "edited by the associated program\r\n";
constexpr int kWrongArguments = 3;
constexpr int kCannotWrite = 4;
constexpr int kDone = 42;

} // namespace

int main()
{
    int count = 0;
    wchar_t** arguments = ::CommandLineToArgvW(::GetCommandLineW(), &count);
    if (arguments == nullptr || count != 2) {
        return kWrongArguments;
    }
    ::Sleep(300);
    const HANDLE file = ::CreateFileW(arguments[1], FILE_APPEND_DATA, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return kCannotWrite;
    }
    DWORD written = 0;
    const BOOL wrote = ::WriteFile(file, kLine, sizeof kLine - 1, &written, nullptr);
    ::CloseHandle(file);
    return wrote && written == sizeof kLine - 1 ? kDone : kCannotWrite;
}
