// The stream operations, which define the layout of an encrypted file, and the protected memory that
// holds their key while they run.
//
// An encrypted file has exactly the plain file's length. Each full 8-byte block is encrypted by itself
// with the same key (ECB); the last (length mod 8) bytes stay plain. There is no header and no check
// value, so a wrong password yields wrong bytes without an error. An empty password copies the data.
#pragma once

#include "cipher/IDEA.h"

#include "platform/Hardening.h"
#include "platform/Stream.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace veltrim::cipher {

// The key state of one password on the heap, in protected pages (see platform::AllocateSecret).
struct ProtectedIdeaKey : IdeaKey {
    static void* operator new(std::size_t size) { return platform::AllocateSecret(size); }
    static void operator delete(void* data, std::size_t size) noexcept { platform::FreeSecret(data, size); }
};

// Writes the encrypted (decrypted) form of `count` bytes of `source`, read from its position, to
// `dest` at its position. Returns false when anything failed on the way: a short read, a short
// write, a negative count; what was written before the failure stays in dest.
[[nodiscard]] bool IdeaEncryptStream(platform::Stream& dest, platform::Stream& source, std::string_view password,
                                     std::int64_t count) noexcept;
[[nodiscard]] bool IdeaDecryptStream(platform::Stream& dest, platform::Stream& source, std::string_view password,
                                     std::int64_t count) noexcept;

// Whether the last of those calls on this thread failed for want of memory; asking clears it.
bool StreamRanOutOfMemory() noexcept;

} // namespace veltrim::cipher
