/*
 * Opens a file with the program Windows associates with it and blocks until that process ends. The
 * result is its exit code, or nothing when no program was found or it could not be started.
 */
#include "platform/AssociatedProgram.h"

#include "platform/windows/WideText.h"
#include "platform/windows/WinApi.h"

#include <shellapi.h>

#include <vector>

namespace veltrim::platform {

namespace {

// One argument as the C runtime's parser reads it back: quoted, with backslashes before a quote
// doubled.
std::wstring quoteArgument(const std::wstring& argument)
{
    std::wstring quoted = L"\"";
    std::size_t backslashes = 0;
    for (const wchar_t c : argument) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        // Backslashes are held back until the next character shows their meaning: before a quote,
        // one becomes three (2 * 1 + 1), the last escaping the quote; before anything else the
        // count stays.
        quoted.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
        backslashes = 0;
        quoted += c;
    }
    // Trailing backslashes precede the closing quote, which an odd number would escape.
    quoted.append(backslashes * 2, L'\\');
    quoted += L'"';
    return quoted;
}

} // namespace

std::optional<std::uint32_t> RunAssociatedProgramAndWait(const std::string& path)
{
    const std::wstring file = Widen(path);
    wchar_t program[MAX_PATH] = {};
    const auto found = reinterpret_cast<INT_PTR>(::FindExecutableW(file.c_str(), nullptr, program));
    // FindExecutableW reports success only by a value above 32.
    if (found <= 32 || program[0] == L'\0') {
        return std::nullopt;
    }
    // CreateProcessW may write into its command line, hence a modifiable string.
    std::wstring commandLine = quoteArgument(program) + L" " + quoteArgument(file);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (!::CreateProcessW(program, commandLine.data(), nullptr, nullptr, FALSE, NORMAL_PRIORITY_CLASS, nullptr, nullptr,
                          &startup, &process)) {
        return std::nullopt;
    }
    ::CloseHandle(process.hThread);
    ::WaitForSingleObject(process.hProcess, INFINITE);
    DWORD code = 1;
    ::GetExitCodeProcess(process.hProcess, &code);
    ::CloseHandle(process.hProcess);
    return static_cast<std::uint32_t>(code);
}

} // namespace veltrim::platform
