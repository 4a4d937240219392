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
    explicit SecretBytes(std::string bytes) : m_bytes(std::move(bytes)) {}
    ~SecretBytes() { SecureZero(m_bytes.data(), m_bytes.size()); }
    SecretBytes(const SecretBytes&) = delete;
    SecretBytes& operator=(const SecretBytes&) = delete;

    std::string_view view() const { return m_bytes; }
    bool empty() const { return m_bytes.empty(); }

private:
    std::string m_bytes;
};

} // namespace veltrim::platform
