// The file format computed with libgcrypt's IDEA, an implementation of the published cipher that
// shares no code with the engine, for the tests to hold the engine's output against.
#pragma once

#include <gcrypt.h>
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace veltrim::test {

// libgcrypt reads the cipher's words most significant byte first, the format least significant
// byte first: the bytes of every word are exchanged on the way in and out.
inline void SwapWordBytes(std::uint8_t* data, std::size_t n)
{
    for (std::size_t i = 0; i + 1 < n; i += 2) {
        std::swap(data[i], data[i + 1]);
    }
}

// `data` encrypted as a file is with the 16-byte cipher key: every whole 8-byte block by itself (ECB),
// the last (size mod 8) bytes plain.
inline std::vector<std::uint8_t> ReferenceEncrypt(std::vector<std::uint8_t> key16, std::vector<std::uint8_t> data)
{
    constexpr std::size_t kBlock = 8;
    static const bool ready = gcry_check_version(nullptr) != nullptr;
    EXPECT_TRUE(ready);
    const std::size_t whole = data.size() / kBlock * kBlock;
    SwapWordBytes(key16.data(), key16.size());
    SwapWordBytes(data.data(), whole);
    gcry_cipher_hd_t handle = nullptr;
    EXPECT_EQ(gcry_cipher_open(&handle, GCRY_CIPHER_IDEA, GCRY_CIPHER_MODE_ECB, 0), 0);
    EXPECT_EQ(gcry_cipher_setkey(handle, key16.data(), key16.size()), 0);
    if (whole > 0) {
        EXPECT_EQ(gcry_cipher_encrypt(handle, data.data(), whole, nullptr, 0), 0);
    }
    gcry_cipher_close(handle);
    SwapWordBytes(data.data(), whole);
    return data;
}

} // namespace veltrim::test
