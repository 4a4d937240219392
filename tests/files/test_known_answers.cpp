// The stored encrypted files decrypt to their plain files and the plain files encrypt to them, with
// whichever block kernel the machine (or VELTRIM_KERNEL) selects.
#include "cipher/Password.h"
#include "files/CipherFile.h"
#include "support/KnownAnswers.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

using namespace veltrim;
using test::knownAnswerFile;
using test::knownAnswers;
using test::readFile;
using test::TempDir;

TEST(KnownAnswers, StoredFilesDecryptAndEncryptByteForByte)
{
    for (const auto& known : knownAnswers) {
        SCOPED_TRACE(known.encrypted);
        const std::string plain = readFile(knownAnswerFile(known.plain));
        const std::string encrypted = readFile(knownAnswerFile(known.encrypted));
        ASSERT_EQ(plain.size(), encrypted.size());
        const platform::SecretBytes password = cipher::PasswordFromUtf8(known.password);
        TempDir dir;

        files::DecryptFile(knownAnswerFile(known.encrypted), dir / "decrypted", password.view());
        EXPECT_EQ(readFile(dir / "decrypted"), plain);

        files::EncryptFile(knownAnswerFile(known.plain), dir / "encrypted", password.view());
        EXPECT_EQ(readFile(dir / "encrypted"), encrypted);
    }
}
