#include "shell/AssociatedProgram.h"

#include "platform/windows/WideText.h"
#include "platform/windows/WinApi.h"

#include <shellapi.h>

#include <chrono>
#include <cstdint>
#include <vector>

namespace veltrim::shell {

using platform::ProgramRun;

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
        quoted.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
        backslashes = 0;
        quoted += c;
    }
    quoted.append(backslashes * 2, L'\\');
    quoted += L'"';
    return quoted;
}

} // namespace

ProgramRun RunAssociatedProgramAndWait(const std::string& path)
{
    ProgramRun run;
    const std::wstring file = platform::Widen(path);
    wchar_t program[MAX_PATH] = {};
    const auto found = reinterpret_cast<INT_PTR>(::FindExecutableW(file.c_str(), nullptr, program));
    if (found <= 32 || program[0] == L'\0') {
        return run;
    }
    std::wstring commandLine = quoteArgument(program) + L" " + quoteArgument(file);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    const auto start = std::chrono::steady_clock::now();
    if (!::CreateProcessW(program, commandLine.data(), nullptr, nullptr, FALSE, NORMAL_PRIORITY_CLASS, nullptr, nullptr,
                          &startup, &process)) {
        return run;
    }
    run.started = true;
    ::CloseHandle(process.hThread);
    ::WaitForSingleObject(process.hProcess, INFINITE);
    run.ran = std::chrono::steady_clock::now() - start;
    run.waited = true;
    DWORD code = 1;
    ::GetExitCodeProcess(process.hProcess, &code);
    ::CloseHandle(process.hProcess);
    run.exitCode = static_cast<std::uint32_t>(code);
    return run;
}

} // namespace veltrim::shell
