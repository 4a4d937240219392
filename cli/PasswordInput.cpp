#include "cli/PasswordInput.h"

#include "cipher/Password.h"
#include "cli/UsageError.h"
#include "platform/Error.h"
#include "platform/SecureZero.h"
#include "platform/Terminal.h"

#include <cstring>
#include <string>

namespace veltrim::cli {

namespace {

[[noreturn]] void refuseLongLine()
{
    throw UsageError("строка пароля длиннее " + std::to_string(kMaxPasswordLine) + " байт");
}

// Asks on the terminal, with echo off while it is open.
void ask(const char* prompt, SecretLine& answer)
{
    const auto terminal = platform::QuietTerminal::Open();
    if (!terminal) {
        throw UsageError("нет терминала, чтобы спросить пароль: используйте --password-fd");
    }
    terminal->Write(prompt);
    answer.read([&](char* buffer, std::size_t size) { return terminal->Read(buffer, size); });
}

} // namespace

SecretLine::~SecretLine()
{
    platform::SecureZero(m_bytes.data(), m_bytes.size());
}

void SecretLine::read(const std::function<std::size_t(char*, std::size_t)>& readSome)
{
    std::size_t size = 0;
    for (;;) {
        // The array is full without a line end. Stopping here also keeps readSome from being asked
        // for 0 bytes, whose answer would look like the end of input.
        if (size == m_bytes.size()) {
            refuseLongLine();
        }
        const std::size_t got = readSome(m_bytes.data() + size, m_bytes.size() - size);
        if (got == 0) {
            break;
        }
        const auto* end = static_cast<const char*>(std::memchr(m_bytes.data() + size, '\n', got));
        if (end != nullptr) {
            size = static_cast<std::size_t>(end - m_bytes.data());
            break;
        }
        size += got;
    }
    // Also drops a CR that ends the input without an LF.
    if (size > 0 && m_bytes[size - 1] == '\r') {
        --size;
    }
    // The array has room for 4098 bytes, so a line of 4097 bytes and its LF fits and is refused
    // only here.
    if (size > kMaxPasswordLine) {
        refuseLongLine();
    }
    m_size = size;
}

platform::SecretBytes ReadPassword(std::optional<int> fd, bool confirm,
                                   const std::function<void(std::string_view password)>& typed)
{
    SecretLine line;
    if (fd) {
        line.read([fd = *fd](char* buffer, std::size_t size) { return platform::ReadPasswordBytes(fd, buffer, size); });
    } else {
        ask("Пароль: ", line);
        if (confirm) {
            SecretLine again;
            ask("Пароль ещё раз: ", again);
            if (again.view() != line.view()) {
                throw Error("Пароли не совпадают");
            }
        }
    }
    if (line.view().empty()) {
        throw Error("Не указан пароль шифрования!");
    }
    if (typed) {
        typed(line.view());
    }
    return cipher::PasswordFromUtf8(line.view());
}

} // namespace veltrim::cli
