#include "cli/PasswordInput.h"

#include "cipher/Password.h"
#include "cli/UsageError.h"
#include "platform/Error.h"
#include "platform/SecureZero.h"

#include <cerrno>
#include <cstring>
#include <string>

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

namespace veltrim::cli {

namespace {

[[noreturn]] void refuseLongLine()
{
    throw UsageError("строка пароля длиннее " + std::to_string(kMaxPasswordLine) + " байт");
}

// The terminal for one question, with echo off while it is open.
class QuietTerminal {
public:
    QuietTerminal()
        : m_fd(::open("/dev/tty", O_RDWR | O_CLOEXEC))
    {
        if (m_fd < 0) {
            throw UsageError("нет терминала, чтобы спросить пароль: используйте --password-fd");
        }
        m_isTerminal = ::tcgetattr(m_fd, &m_saved) == 0;
        if (m_isTerminal) {
            termios quiet = m_saved;
            quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
            quiet.c_lflag |= ECHONL;
            ::tcsetattr(m_fd, TCSAFLUSH, &quiet);
        }
    }
    ~QuietTerminal()
    {
        if (m_isTerminal) {
            ::tcsetattr(m_fd, TCSAFLUSH, &m_saved);
        }
        ::close(m_fd);
    }
    QuietTerminal(const QuietTerminal&) = delete;
    QuietTerminal& operator=(const QuietTerminal&) = delete;

    void ask(const char* prompt, SecretLine& answer)
    {
        (void)!::write(m_fd, prompt, std::strlen(prompt));
        answer.read(m_fd);
    }

private:
    int m_fd;
    termios m_saved{};
    bool m_isTerminal = false;
};

} // namespace

SecretLine::~SecretLine()
{
    platform::SecureZero(m_bytes.data(), m_bytes.size());
}

void SecretLine::read(int fd)
{
    std::size_t size = 0;
    for (;;) {
        if (size == m_bytes.size()) {
            refuseLongLine();
        }
        const ssize_t got = ::read(fd, m_bytes.data() + size, m_bytes.size() - size);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            throw Error("Не удалось прочитать пароль из дескриптора " + std::to_string(fd) + ": "
                        + SystemErrorText(errno));
        }
        if (got == 0) {
            break;
        }
        const auto* end =
            static_cast<const char*>(std::memchr(m_bytes.data() + size, '\n', static_cast<std::size_t>(got)));
        if (end != nullptr) {
            size = static_cast<std::size_t>(end - m_bytes.data());
            break;
        }
        size += static_cast<std::size_t>(got);
    }
    if (size > 0 && m_bytes[size - 1] == '\r') {
        --size;
    }
    if (size > kMaxPasswordLine) {
        refuseLongLine();
    }
    m_size = size;
}

platform::SecretBytes ReadPassword(std::optional<int> fd, bool confirm)
{
    SecretLine typed;
    if (fd) {
        typed.read(*fd);
    } else {
        QuietTerminal().ask("Пароль: ", typed);
        if (confirm) {
            SecretLine again;
            QuietTerminal().ask("Пароль ещё раз: ", again);
            if (again.view() != typed.view()) {
                throw Error("Пароли не совпадают");
            }
        }
    }
    if (typed.view().empty()) {
        throw Error("Не указан пароль шифрования!");
    }
    return cipher::PasswordFromUtf8(typed.view());
}

} // namespace veltrim::cli
