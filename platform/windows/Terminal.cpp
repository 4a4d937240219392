/*
 * Reads console input without echo and password bytes from a file descriptor, and tells whether
 * standard error is a console. Open hands both console handles to one object, whose constructor
 * turns echo off and whose destructor restores the saved mode. Read serves bytes from a pending
 * UTF-8 line and asks the console for another once that is used up.
 */
#include "platform/Terminal.h"

#include "platform/Error.h"
#include "platform/SecureZero.h"
#include "platform/windows/WideText.h"
#include "platform/windows/WinApi.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>

#include <io.h>

namespace veltrim::platform {

namespace {

// The console, read as UTF-16 and handed out as UTF-8; typed characters are not echoed, the line
// end is.
class ConsoleTerminal final : public QuietTerminal {
public:
    ConsoleTerminal(HANDLE input, HANDLE output)
        : m_input(input)
        , m_output(output)
    {
        // m_saved holds a real mode only if this succeeds, so the destructor restores it only
        // then.
        m_isConsole = ::GetConsoleMode(m_input, &m_saved) != 0;
        if (m_isConsole) {
            ::SetConsoleMode(m_input, (m_saved | ENABLE_LINE_INPUT | ENABLE_PROCESSED_INPUT) & ~ENABLE_ECHO_INPUT);
        }
    }
    ~ConsoleTerminal() override
    {
        if (m_isConsole) {
            ::SetConsoleMode(m_input, m_saved);
        }
        // Erasing from the front leaves old bytes past the new size, hence the whole capacity.
        SecureZero(m_pending.data(), m_pending.capacity());
        ::CloseHandle(m_input);
        ::CloseHandle(m_output);
    }

    void Write(std::string_view text) override
    {
        const std::wstring wide = Widen(text);
        DWORD written = 0;
        ::WriteConsoleW(m_output, wide.data(), static_cast<DWORD>(wide.size()), &written, nullptr);
    }

    std::size_t Read(char* buffer, std::size_t size) override
    {
        // A line may take several calls: 10 pending bytes read with size 4 come as 4, 4 and 2.
        // Zero means that no line could be read.
        if (m_pending.empty() && !readLine()) {
            return 0;
        }
        const std::size_t n = std::min(size, m_pending.size());
        std::memcpy(buffer, m_pending.data(), n);
        SecureZero(m_pending.data(), n);
        m_pending.erase(0, n);
        return n;
    }

private:
    bool readLine()
    {
        wchar_t typed[512];
        DWORD count = 0;
        if (!::ReadConsoleW(m_input, typed, static_cast<DWORD>(std::size(typed)), &count, nullptr) || count == 0) {
            return false;
        }
        std::wstring_view line(typed, count);
        // A line longer than the array arrives in parts; only the part with its end moves the
        // cursor on.
        if (!line.empty() && line.back() == L'\n') {
            Write("\r\n"); // the line end that was not echoed
        }
        std::string bytes = Narrow(line);
        SecureZero(typed, sizeof typed);
        // The console ends a line with CR LF; the reader expects LF.
        if (const auto cr = bytes.find("\r\n"); cr != std::string::npos) {
            // "ab\r\n" becomes "ab\n".
            bytes.erase(cr, 1);
        }
        m_pending = std::move(bytes);
        return true;
    }

    HANDLE m_input;
    HANDLE m_output;
    DWORD m_saved = 0;
    bool m_isConsole = false;
    std::string m_pending;
};

} // namespace

bool StandardErrorIsTerminal()
{
    DWORD mode = 0;
    return ::GetConsoleMode(::GetStdHandle(STD_ERROR_HANDLE), &mode) != 0;
}

std::size_t ReadPasswordBytes(int fd, char* buffer, std::size_t size)
{
    // _read returns an int, so the cap keeps the count within its range.
    const int got = ::_read(fd, buffer, static_cast<unsigned>(std::min<std::size_t>(size, 1u << 30)));
    if (got < 0) {
        // Saved first, since building the message may change errno.
        const int reason = errno;
        throw Error("Не удалось прочитать пароль из дескриптора " + std::to_string(fd) + ": " + std::strerror(reason));
    }
    return static_cast<std::size_t>(got);
}

std::unique_ptr<QuietTerminal> QuietTerminal::Open()
{
    // CONIN$ names the console even when standard input is redirected.
    const HANDLE input = ::CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                       nullptr, OPEN_EXISTING, 0, nullptr);
    if (input == INVALID_HANDLE_VALUE) {
        return nullptr;
    }
    const HANDLE output = ::CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                        nullptr, OPEN_EXISTING, 0, nullptr);
    if (output == INVALID_HANDLE_VALUE) {
        ::CloseHandle(input);
        return nullptr;
    }
    return std::make_unique<ConsoleTerminal>(input, output);
}

} // namespace veltrim::platform
