/*
 * Reads a password from the controlling terminal with echo off. Open makes an object whose
 * constructor silences the terminal and whose destructor restores it. Meanwhile the saved settings
 * also sit in two globals, from which the ending-signal handler puts them back through
 * RestoreQuietTerminal.
 */
#include "platform/Terminal.h"

#include "platform/Error.h"
#include "platform/linux/QuietTerminalState.h"

#include <atomic>
#include <cerrno>
#include <string>

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

namespace veltrim::platform {

namespace {

// The terminal held quiet and its own settings, where a signal handler can reach them: Ctrl+C at the
// prompt must not leave the user's shell without echo. One question is asked at a time.
std::atomic<int> quietDescriptor{-1};
termios quietSaved{};

class TtyTerminal final : public QuietTerminal {
public:
    explicit TtyTerminal(int fd)
        : m_fd(fd)
    {
        m_isTerminal = ::tcgetattr(m_fd, &m_saved) == 0;
        if (m_isTerminal) {
            // The settings are stored before the descriptor, because a descriptor of 0 or more
            // tells the handler that they are valid. Both come before echo goes off, so a signal
            // at any point finds what it needs.
            quietSaved = m_saved;
            quietDescriptor.store(m_fd);
            termios quiet = m_saved;
            quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
            // The newline of the Enter key is still echoed, so later output starts on a fresh
            // line.
            quiet.c_lflag |= ECHONL;
            ::tcsetattr(m_fd, TCSAFLUSH, &quiet);
        }
    }
    ~TtyTerminal() override
    {
        if (m_isTerminal) {
            ::tcsetattr(m_fd, TCSAFLUSH, &m_saved);
            // Withdrawn only after the restore, so a signal in between just restores twice, and
            // before the close, so the handler finds no closed descriptor here.
            quietDescriptor.store(-1);
        }
        ::close(m_fd);
    }

    void Write(std::string_view text) override { (void)!::write(m_fd, text.data(), text.size()); }

    std::size_t Read(char* buffer, std::size_t size) override { return ReadPasswordBytes(m_fd, buffer, size); }

private:
    int m_fd;
    termios m_saved{};
    bool m_isTerminal = false;
};

} // namespace

void RestoreQuietTerminal() noexcept
{
    // Taking the descriptor out makes a second call do nothing.
    if (const int fd = quietDescriptor.exchange(-1); fd >= 0) {
        ::tcsetattr(fd, TCSANOW, &quietSaved);
    }
}

bool StandardErrorIsTerminal()
{
    return ::isatty(STDERR_FILENO) != 0;
}

std::size_t ReadPasswordBytes(int fd, char* buffer, std::size_t size)
{
    for (;;) {
        const ssize_t got = ::read(fd, buffer, size);
        // Zero, the end of input, is returned like any other count.
        if (got >= 0) {
            return static_cast<std::size_t>(got);
        }
        if (errno != EINTR) {
            throw Error("Не удалось прочитать пароль из дескриптора " + std::to_string(fd) + ": "
                        + SystemErrorText(errno));
        }
    }
}

std::unique_ptr<QuietTerminal> QuietTerminal::Open()
{
    const int fd = ::open("/dev/tty", O_RDWR | O_CLOEXEC);
    if (fd < 0) {
        return nullptr;
    }
    return std::make_unique<TtyTerminal>(fd);
}

} // namespace veltrim::platform
