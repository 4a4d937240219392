// The password of veltrim-cli, from a descriptor or asked on the terminal. It is held in fixed memory
// that is cleared afterwards, never in a string that grows while it is read and leaves copies behind.
#pragma once

#include "platform/Secret.h"

#include <array>
#include <cstddef>
#include <functional>
#include <optional>
#include <string_view>

namespace veltrim::cli {

// The longest password line, without its line end.
inline constexpr std::size_t kMaxPasswordLine = 4096;

// One line of secret text.
class SecretLine {
public:
    SecretLine() = default;
    ~SecretLine();
    SecretLine(const SecretLine&) = delete;
    SecretLine& operator=(const SecretLine&) = delete;

    std::string_view view() const { return {m_bytes.data(), m_size}; }

    // Reads the first line that `readSome` gives, without its line end (LF or CR LF); the end of the
    // input (0 bytes) ends a line too. A line longer than kMaxPasswordLine is a UsageError as soon as
    // that much has arrived without a line end, so endless input is refused at once. What follows the
    // line may be consumed. `readSome` fills at most the given size and throws when it cannot read.
    void read(const std::function<std::size_t(char*, std::size_t)>& readSome);

private:
    // Room for the longest line and its CR LF.
    std::array<char, kMaxPasswordLine + 2> m_bytes{};
    std::size_t m_size = 0;
};

// The password for the engine: the first line of `fd`, or, without one, typed on the terminal with
// echo off (twice when `confirm`). Throws UsageError when there is no terminal to ask or the line is
// too long, Error when it is empty, the two differ or it cannot be converted.
// `typed`, when given, is shown the password as read (UTF-8) before it is converted, and may not keep it.
platform::SecretBytes ReadPassword(std::optional<int> fd, bool confirm,
                                   const std::function<void(std::string_view password)>& typed = {});

} // namespace veltrim::cli
