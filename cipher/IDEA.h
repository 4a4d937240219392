// The cipher engine: IDEA with 16-bit words stored least significant byte first, a key folded from
// the password, and the stream operations that define the layout of an encrypted file.
//
// An encrypted file has exactly the plain file's length. Each full 8-byte block is encrypted by itself
// with the same key (ECB); the last (length mod 8) bytes stay plain. There is no header and no check
// value, so a wrong password yields wrong bytes without an error. An empty password copies the data.
#pragma once

#include "platform/Stream.h"

#include "platform/Hardening.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace veltrim::cipher {

inline constexpr std::size_t kBlockSize = 8;
inline constexpr std::size_t kKeyBufferSize = 32;
inline constexpr std::size_t kSubkeyCount = 52;

using KeyBuffer = std::array<std::uint8_t, kKeyBufferSize>;
using SubkeyTable = std::array<std::uint16_t, kSubkeyCount>;

// The key state of one password. It is cleared when it goes out of scope.
struct IdeaKey {
    IdeaKey() = default;
    ~IdeaKey();
    IdeaKey(const IdeaKey&) = delete;
    IdeaKey& operator=(const IdeaKey&) = delete;
    // On the heap it lives in protected pages (see platform::AllocateSecret).
    static void* operator new(std::size_t size) { return platform::AllocateSecret(size); }
    static void operator delete(void* data, std::size_t size) noexcept { platform::FreeSecret(data, size); }

    KeyBuffer keyBuffer{};
    SubkeyTable encryptSubkeys{};
    SubkeyTable decryptSubkeys{};
};

// a * b modulo 65537 on 16-bit words in which 0 stands for 65536.
std::uint16_t IdeaModMul(std::uint16_t a, std::uint16_t b);
// The y with IdeaModMul(x, y) == 1 (0 and 1 are their own inverses).
std::uint16_t IdeaModInverse(std::uint16_t x);

// Folds a non-empty password (code page 1251 bytes) into the 32-byte key buffer, in place: the key's
// own, in protected memory where the key lives there, never a copy returned on the stack.
void IdeaDeriveKeyBuffer(std::string_view password, KeyBuffer& keyBuffer);
// Fills both subkey tables from bytes 0-15 of key.keyBuffer.
void IdeaComputeSubkeys(IdeaKey& key);
// Starts the key from scratch for a non-empty password.
void IdeaSetPassword(IdeaKey& key, std::string_view password);

// One round function over a table of 52 subkeys; transforms 8 bytes in place.
void IdeaRunRounds(std::uint8_t* block, const SubkeyTable& subkeys);
void IdeaEncryptBlock(const IdeaKey& key, std::uint8_t* block);
void IdeaDecryptBlock(const IdeaKey& key, std::uint8_t* block);

// Transforms `blockCount` consecutive blocks in place; the same as one block call after another.
void IdeaEncryptBlocks(const IdeaKey& key, std::uint8_t* data, std::size_t blockCount);
void IdeaDecryptBlocks(const IdeaKey& key, std::uint8_t* data, std::size_t blockCount);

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
