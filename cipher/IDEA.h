// The IDEA block cipher with 16-bit words stored least significant byte first, and its key schedule:
// a key folded from the password, the subkey tables, blocks transformed one or many at a time.
#pragma once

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

// The key state of one password. It is cleared when it goes out of scope; on the heap it is a
// ProtectedIdeaKey (IdeaStream.h).
struct IdeaKey {
    IdeaKey() = default;
    ~IdeaKey();
    IdeaKey(const IdeaKey&) = delete;
    IdeaKey& operator=(const IdeaKey&) = delete;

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
// Fills the encryption subkeys from bytes 0-15 of key.keyBuffer.
void IdeaComputeEncryptSubkeys(IdeaKey& key);
// Fills the decryption subkeys from the encryption subkeys.
void IdeaComputeDecryptSubkeys(IdeaKey& key);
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

} // namespace veltrim::cipher
