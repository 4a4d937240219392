// Bytes that must not outlive their use in memory, such as a password.
#pragma once

#include "platform/Hardening.h"
#include "platform/SecureZero.h"

#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>
#include <utility>

namespace veltrim::platform {

class SecretBytes {
public:
    SecretBytes() = default;
    // Takes the bytes over and clears what the moved-from string may still hold.
    explicit SecretBytes(std::string&& bytes)
    {
        // Beyond the string's own small buffer, so that even a short password lies in protected pages.
        m_bytes.reserve(std::max<std::size_t>(bytes.size(), sizeof(Bytes)));
        m_bytes.assign(bytes.begin(), bytes.end());
        SecureZero(bytes.data(), bytes.capacity());
    }
    SecretBytes(SecretBytes&& other) noexcept
        : m_bytes(std::move(other.m_bytes))
    {
        scrub(other.m_bytes);
    }
    ~SecretBytes() { scrub(m_bytes); }
    SecretBytes(const SecretBytes&) = delete;
    SecretBytes& operator=(const SecretBytes&) = delete;
    SecretBytes& operator=(SecretBytes&&) = delete;

    std::string_view view() const { return m_bytes; }
    bool empty() const { return m_bytes.empty(); }

private:
    using Bytes = std::basic_string<char, std::char_traits<char>, SecretAllocator<char>>;
    static void scrub(Bytes& s) noexcept { SecureZero(s.data(), s.capacity()); }

    Bytes m_bytes;
};

} // namespace veltrim::platform
