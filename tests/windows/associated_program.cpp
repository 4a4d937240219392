// Stands in for the program that the system associates with a file type: it wants the file as its
// one argument, takes its time (a caller that did not wait would find the file unchanged), appends
// a line to the file and ends with a status of its own. Given a file with " late " in its name, it
// returns at once and a copy of it appends the line a second later.
#include "platform/windows/WinApi.h"

#include <shellapi.h>

#include <string>

namespace {

constexpr char kLine[] = "edited by the associated program\r\n";
constexpr int kWrongArguments = 3;
constexpr int kCannotWrite = 4;
constexpr int kDone = 42;

} // namespace

// Hands the file to a copy of itself that saves a second later, and returns at once: as a program does
// that passes its file to an instance already running.
int handOver(const wchar_t* file)
{
    wchar_t self[MAX_PATH] = {};
    ::GetModuleFileNameW(nullptr, self, MAX_PATH);
    std::wstring commandLine = std::wstring(L"\"") + self + L"\" \"" + file + L"\" later";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (!::CreateProcessW(self, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process)) {
        return kCannotWrite;
    }
    ::CloseHandle(process.hThread);
    ::CloseHandle(process.hProcess);
    return kDone;
}

int main()
{
    int count = 0;
    wchar_t** arguments = ::CommandLineToArgvW(::GetCommandLineW(), &count);
    const bool later = count == 3 && std::wstring(arguments[2]) == L"later";
    if (arguments == nullptr || (count != 2 && !later)) {
        return kWrongArguments;
    }
    if (!later && std::wstring(arguments[1]).find(L" late ") != std::wstring::npos) {
        return handOver(arguments[1]);
    }
    ::Sleep(later ? 1000 : 300);
    // The file is opened for this program alone; a test that reads it meanwhile, waiting for the line,
    // holds it for a moment, which is waited out.
    HANDLE file = INVALID_HANDLE_VALUE;
    for (int tries = 0; tries < 500; ++tries) {
        file = ::CreateFileW(arguments[1], FILE_APPEND_DATA, 0, nullptr, OPEN_EXISTING, 0, nullptr);
        if (file != INVALID_HANDLE_VALUE || ::GetLastError() != ERROR_SHARING_VIOLATION) {
            break;
        }
        ::Sleep(20);
    }
    if (file == INVALID_HANDLE_VALUE) {
        return kCannotWrite;
    }
    DWORD written = 0;
    const BOOL wrote = ::WriteFile(file, kLine, sizeof kLine - 1, &written, nullptr);
    ::CloseHandle(file);
    return wrote && written == sizeof kLine - 1 ? kDone : kCannotWrite;
}
