// Reading the bytes of a decrypted file's start: the helpers its judges share.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace veltrim::files::plausibility {

using Bytes = std::string_view;

inline std::uint8_t at(Bytes s, std::size_t i)
{
    return static_cast<std::uint8_t>(s[i]);
}

inline bool has(Bytes s, std::size_t offset, Bytes text)
{
    return s.size() >= offset + text.size() && s.substr(offset, text.size()) == text;
}

inline std::uint32_t be16(Bytes s, std::size_t i)
{
    return std::uint32_t{at(s, i)} << 8 | at(s, i + 1);
}

inline std::uint32_t le16(Bytes s, std::size_t i)
{
    return std::uint32_t{at(s, i + 1)} << 8 | at(s, i);
}

inline std::uint32_t le32(Bytes s, std::size_t i)
{
    return le16(s, i + 2) << 16 | le16(s, i);
}

} // namespace veltrim::files::plausibility
