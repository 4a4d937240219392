/*
 * Pins down the rules that turn one path into another: adding and removing the ".ciphered"
 * extension, trimming a path from the quick dialog, and making a path absolute and tidy. The first
 * three are checked on strings alone; RestoreLongName is checked against a real folder, because
 * relative input depends on the current directory.
 */
#include "files/PathRules.h"
#include "platform/Paths.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include <unistd.h>

using namespace veltrim::files;
namespace fs = std::filesystem;

// Stripping is no exact inverse: "a.ciphered" becomes "a.ciphered.ciphered", which strips to "a".
TEST(PathRules, EncryptedNameAlwaysAppends)
{
    EXPECT_EQ(EncryptedName("/docs/report.doc"), "/docs/report.doc.ciphered");
    EXPECT_EQ(EncryptedName("/docs/a.ciphered"), "/docs/a.ciphered.ciphered");
    EXPECT_EQ(EncryptedName("/my docs/a.txt"), "/my docs/a.txt.ciphered");
}

// Removal repeats until no ".ciphered" is left anywhere in the last component, not just at its
// end. "/a.ci.cipheredphered.ciphered" loses the inner one, becomes "/a.ciphered.ciphered" and
// ends as "/a". Letter case counts here, unlike in the masks.
TEST(PathRules, StripCipheredExtension)
{
    // clang-format off
    const std::pair<const char*, const char*> cases[] = {
        {"/docs/report.doc.ciphered",      "/docs/report.doc"},
        {"/docs/a.ciphered.ciphered",      "/docs/a"},
        {"/old.ciphered/a.txt.ciphered",   "/old.ciphered/a.txt"},   // folders keep their names
        {"d.ciphered/f.ciphered",          "d.ciphered/f"},
        {"/x.ciphered/a..cipheredciphered", "/x.ciphered/a"},
        {"/a.cipheredx",                   "/ax"},
        {"/a..cipheredciphered",           "/a"},       // the second one only forms after the first goes
        {"/a.ci.cipheredphered.ciphered",  "/a"},
        {"/A.CIPHERED",                    "/A.CIPHERED"},
        {"/a.Ciphered",                    "/a.Ciphered"},
        {".ciphered",                      ""},
        {"/plain.txt",                     "/plain.txt"},
        {"",                               ""},
    };
    // clang-format on
    for (const auto& [input, expected] : cases) {
        EXPECT_EQ(StripCipheredExtension(input), expected) << input;
    }
}

TEST(PathRules, QuickDialogPathDropsOnlyTheFinalBlank)
{
    EXPECT_EQ(QuickDialogPath("/docs/report.doc.ciphered "), "/docs/report.doc.ciphered");
    EXPECT_EQ(QuickDialogPath("/My Docs/a.txt "), "/My Docs/a.txt");
    EXPECT_EQ(QuickDialogPath("/docs/trailing  "), "/docs/trailing ");
    EXPECT_EQ(QuickDialogPath(""), "");

    // The blank has to go first: left in place, it would end up inside the encrypted name, as
    // "a.txt .ciphered".
    const std::string path = QuickDialogPath("/My Docs/a.txt.ciphered ");
    EXPECT_EQ(StripCipheredExtension(path), "/My Docs/a.txt");
    EXPECT_EQ(EncryptedName(QuickDialogPath("/My Docs/a.txt ")), "/My Docs/a.txt.ciphered");
}

class RestoreLongNameTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp writes the final name into this buffer, so it must be a writable array.
        char pattern[] = "/tmp/veltrim-paths-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        root = pattern;
        fs::create_directories(root / "Мои документы" / "sub~1");
        std::ofstream(root / "Мои документы" / "sub~1" / "file.txt") << "x";
    }
    void TearDown() override { fs::remove_all(root); }

    fs::path root;
};

// Repeated separators, "." and ".." are folded and a trailing separator is dropped, except for the
// root itself. A final blank stays, as does a component that does not exist.
TEST_F(RestoreLongNameTest, KeepsStoredNamesAndMissingComponents)
{
    const std::string base = root.string();
    // clang-format off
    const std::pair<std::string, std::string> cases[] = {
        {base + "/Мои документы/sub~1/file.txt",          base + "/Мои документы/sub~1/file.txt"},
        {base + "/Мои документы/sub~1/missing~.txt",      base + "/Мои документы/sub~1/missing~.txt"},
        {base + "/Мои документы//./sub~1/../sub~1/",      base + "/Мои документы/sub~1"},
        {base + "/Мои документы/sub~1/file.txt ",         base + "/Мои документы/sub~1/file.txt "},
        {"/",                                             "/"},
        {"//",                                            "/"},
    };
    // clang-format on
    for (const auto& [input, expected] : cases) {
        EXPECT_EQ(RestoreLongName(input), expected) << input;
    }
}

TEST_F(RestoreLongNameTest, RelativePathsStartAtTheCurrentDirectory)
{
    // The current directory belongs to the whole process, so it is put back before TearDown
    // deletes the folder it points into.
    const auto saved = fs::current_path();
    fs::current_path(root / "Мои документы");
    EXPECT_EQ(RestoreLongName("sub~1/file.txt"), (root / "Мои документы" / "sub~1" / "file.txt").string());
    EXPECT_EQ(RestoreLongName("./~missing"), (root / "Мои документы" / "~missing").string());
    fs::current_path(saved);
}
