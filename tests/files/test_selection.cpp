#include "files/Selection.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace veltrim;

namespace {

// A folder with plain and encrypted files, folders of each kind, and an empty folder.
class Selection : public ::testing::Test {
protected:
    Selection()
    {
        for (const char* file : {"a.txt", "a.txt.ciphered", "b.doc.ciphered", "C.DOC.CIPHERED", "x.ciphered.ciphered",
                                 "encrypted/one.ciphered", "encrypted/deep/two.ciphered", "mixed/plain",
                                 "mixed/old.ciphered", "plain/readme"}) {
            test::writeFile(path(file), "content");
        }
        std::filesystem::create_directories(path("empty"));
    }

    std::vector<std::string> paths(std::initializer_list<const char*> names) const
    {
        std::vector<std::string> result;
        for (const char* name : names) {
            result.push_back(path(name));
        }
        return result;
    }

    std::string path(const std::string& name) const { return dir / name; }

    test::TempDir dir;
};

} // namespace

TEST_F(Selection, CountsFilesAndFolders)
{
    const files::SelectionCount count = files::CountSelection(paths({"a.txt", "encrypted", "b.doc.ciphered", "empty"}));
    EXPECT_EQ(count.files, 2u);
    EXPECT_EQ(count.folders, 2u);
}

TEST_F(Selection, IsDecryptedOnlyWhenEveryItemIsEncrypted)
{
    // clang-format off
    const struct { std::initializer_list<const char*> items; bool encrypted; } cases[] = {
        {{"b.doc.ciphered", "a.txt.ciphered"},    true},
        {{"b.doc.ciphered", "encrypted"},         true},
        {{"b.doc.ciphered", "a.txt"},             false},
        {{"b.doc.ciphered", "mixed"},             false},
        {{"b.doc.ciphered", "empty"},             false},   // a folder with nothing to decrypt
        {{"b.doc.ciphered", "C.DOC.CIPHERED"},    false},   // its name would not lose the extension
        {{},                                      false},
    };
    // clang-format on
    for (const auto& c : cases) {
        const std::vector<std::string> items = paths(c.items);
        std::string shown;
        for (const auto& item : items) {
            shown += item + ' ';
        }
        EXPECT_EQ(files::AllEncrypted(items), c.encrypted) << shown;
    }
}

TEST_F(Selection, CountsTheEncryptedFilesAnEncryptionWouldEncryptAgain)
{
    // clang-format off
    const struct { std::initializer_list<const char*> items; std::size_t again; } cases[] = {
        {{"a.txt", "plain"},                           0},
        // The earlier output of a file selected with it is replaced, not encrypted again.
        {{"a.txt", "a.txt.ciphered"},                  0},
        {{"a.txt.ciphered", "plain"},                  1},
        {{"a.txt.ciphered", "x.ciphered.ciphered"},    2},
        {{"a.txt", "C.DOC.CIPHERED", "mixed"},         2},
        {{"encrypted", "b.doc.ciphered"},              3},
    };
    // clang-format on
    for (const auto& c : cases) {
        const std::vector<std::string> items = paths(c.items);
        std::string shown;
        for (const auto& item : items) {
            shown += item + ' ';
        }
        EXPECT_EQ(files::EncryptedAgain(items), c.again) << shown;
    }
}
