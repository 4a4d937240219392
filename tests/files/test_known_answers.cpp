// The stored encrypted files decrypt to their plain files and the plain files encrypt to them, with
// whichever block kernel the machine (or VELTRIM_KERNEL) selects.
#include "cipher/Password.h"
#include "files/CipherFile.h"
#include "support/KnownAnswers.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>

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
