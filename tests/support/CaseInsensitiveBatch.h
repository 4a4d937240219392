// The batch on a file system that ignores letter case, the same on every system that has one.
#pragma once

#include "files/CipherFile.h"
#include "support/FileHelpers.h"
#include "support/RecordedBatch.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace veltrim::test {

// "Report" encrypted gives "Report.ciphered", which is "report.ciphered" there, another source of the
// same batch; "A.ciphered" and "a.ciphered.ciphered" decrypt to one file there. Neither copy may
// replace the other file, and a source without its copy is never destroyed. `at` gives the path of a
// name in the empty folder the test works in. With `staleOutput`, a file of the outputs' name is there
// already.
inline void ExpectCopiesNeverReplaceFilesOfTheBatch(const std::function<std::string(const std::string&)>& at,
                                                    bool staleOutput)
{
    writeFile(at("Report"), "the report");
    writeFile(at("report.ciphered"), "kept bytes");
    RecordedBatch encrypt;
    encrypt.batch.AddTree(at(""), "*");
    encrypt.batch.Encrypt("key");
    encrypt.batch.WipeSources();
    EXPECT_EQ(encrypt.failures,
              std::vector<std::string>{"Файл \"" + at("Report") + "\" не зашифрован: его копия заменила бы файл \""
                                       + at("Report.ciphered") + "\", который тоже обрабатывается"});
    EXPECT_EQ(readFile(at("Report")), "the report");
    EXPECT_EQ(decryptedContent(at("report.ciphered.ciphered"), "key"), "kept bytes");
    EXPECT_FALSE(exists(at("report.ciphered")));

    std::filesystem::remove(fsPath(at("Report")));
    std::filesystem::remove(fsPath(at("report.ciphered.ciphered")));
    writeFile(at("plain one"), "first");
    writeFile(at("plain two"), "second");
    files::EncryptFile(at("plain one"), at("A.ciphered"), "key");
    files::EncryptFile(at("plain two"), at("a.ciphered.ciphered"), "key");
    if (staleOutput) {
        // Both outputs examine it first, and the one put in place second finds the other's copy.
        writeFile(at("a"), "stale");
    }
    RecordedBatch decrypt;
    decrypt.batch.AddTree(at(""), "*.ciphered");
    // The stale file is the user's to give up: what is tested is the batch's own files.
    decrypt.batch.Decrypt("key", files::Batch::PlainNaming(), {.replaceDiffering = true});
    ASSERT_EQ(decrypt.failures.size(), 1u);
    // Which of the two comes first is the folder's order; the other is refused, and both stay.
    EXPECT_NE(decrypt.failures[0].find("который тоже обрабатывается"), std::string::npos) << decrypt.failures[0];
    const std::string plain = readFile(at("a"));
    EXPECT_TRUE(plain == "first" || plain == "second") << plain;
    EXPECT_EQ(decryptedContent(at("A.ciphered"), "key"), "first");
    EXPECT_EQ(decryptedContent(at("a.ciphered.ciphered"), "key"), "second");
}

} // namespace veltrim::test
