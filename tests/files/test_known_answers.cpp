// The stored encrypted files decrypt to their plain files and the plain files encrypt to them, with
// whichever block kernel the machine (or VELTRIM_KERNEL) selects; and they are what an independent
// implementation of the cipher makes of the plain files.
#include "cipher/IDEA.h"
#include "cipher/Password.h"
#include "files/CipherFile.h"
#include "support/KnownAnswers.h"
#include "support/ReferenceIdea.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <vector>

using namespace veltrim;
using test::knownAnswerFile;
using test::knownAnswers;
using test::readFile;
using test::TempDir;
namespace fs = std::filesystem;

TEST(KnownAnswers, StoredFilesDecryptAndEncryptByteForByte)
{
    for (const auto& known : knownAnswers) {
        SCOPED_TRACE(known.encrypted);
        // Copies: the engine opens its sources unshared, and the runs for each kernel go in parallel.
        TempDir dir;
        fs::copy_file(knownAnswerFile(known.plain), dir / "plain");
        fs::copy_file(knownAnswerFile(known.encrypted), dir / "encrypted");
        const std::string plain = readFile(dir / "plain");
        const std::string encrypted = readFile(dir / "encrypted");
        ASSERT_EQ(plain.size(), encrypted.size());
        const platform::SecretBytes password = cipher::PasswordFromUtf8(known.password);

        files::DecryptFile(dir / "encrypted", dir / "decrypted", password.view());
        EXPECT_EQ(readFile(dir / "decrypted"), plain);

        files::EncryptFile(dir / "plain", dir / "encrypted again", password.view());
        EXPECT_EQ(readFile(dir / "encrypted again"), encrypted);
    }
}

// The engine made the stored files, so agreeing with them alone would carry any fault it had then into
// every later version. libgcrypt's IDEA confirms each: only the key folded from the password comes
// from the engine.
TEST(KnownAnswers, StoredFilesAreWhatAnIndependentCipherMakes)
{
    const auto bytes = [](const std::string& text) { return std::vector<std::uint8_t>(text.begin(), text.end()); };
    for (const auto& known : knownAnswers) {
        SCOPED_TRACE(known.encrypted);
        const platform::SecretBytes password = cipher::PasswordFromUtf8(known.password);
        cipher::KeyBuffer keyBuffer{};
        cipher::IdeaDeriveKeyBuffer(password.view(), keyBuffer);
        const std::vector<std::uint8_t> key(keyBuffer.begin(), keyBuffer.begin() + 16);
        const std::string plain = readFile(knownAnswerFile(known.plain));
        const std::string encrypted = readFile(knownAnswerFile(known.encrypted));
        EXPECT_EQ(test::ReferenceEncrypt(key, bytes(plain)), bytes(encrypted));
    }
}
