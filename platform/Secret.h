// Bytes that must not outlive their use in memory, such as a password.
#pragma once

#include "platform/SecureZero.h"

#include <string>
#include <string_view>
#include <utility>

namespace veltrim::platform {

class SecretBytes {
public:
    SecretBytes() = default;
    // Takes the bytes over and clears what the moved-from string may still hold.
    explicit SecretBytes(std::string&& bytes)
        : m_bytes(std::move(bytes))
    {
        scrub(bytes);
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
    static void scrub(std::string& s) noexcept { SecureZero(s.data(), s.capacity()); }

    std::string m_bytes;
};

} // namespace veltrim::platform
