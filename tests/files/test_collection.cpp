#include "files/Collection.h"
#include "files/FileTable.h"
#include "files/FolderFiles.h"
#include "files/TreeRemoval.h"
#include "files/Wipe.h"
#include "platform/Paths.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>

#ifndef _WIN32
#include <sys/stat.h>
#endif

using namespace veltrim::files;
using veltrim::test::exists;
using veltrim::test::TempDir;
using veltrim::test::writeFile;
namespace fs = std::filesystem;

namespace {

// The paths of table entries `from` to `to` - 1.
std::vector<std::string> tablePaths(int from, int to)
{
    std::vector<std::string> result;
    for (int i = from; i < to; ++i) {
        result.push_back(FileList[static_cast<std::size_t>(i)].path);
    }
    return result;
}

std::vector<std::string> collect(const std::string& directory, const char* mask, bool recurse = true)
{
    // The count is global and survives between calls. Zeroing it makes the walk fill the table
    // from index 0, so the range read back below holds this walk's files only.
    FileCount = 0;
    CollectFiles(directory, mask, recurse, [](const std::string&) {});
    return tablePaths(0, FileCount);
}

std::set<std::string> asSet(const std::vector<std::string>& paths)
{
    return {paths.begin(), paths.end()};
}

} // namespace

// A mask must cover the whole name, and its dot is literal, so "*.*" rejects "readme". A star may
// stand for nothing, as the last one in "a*c*" does for "abc". For "a.ciphered.ciphered" the star
// has to stretch over the first ".ciphered"; settling for the earliest fit would leave text over
// and fail.
TEST(Collection, MaskTable)
{
    // clang-format off
    const struct { const char* name; const char* mask; bool matches; } cases[] = {
        {"a.txt",               "*.*",        true},
        {"readme",              "*.*",        false},
        {".profile",            "*.*",        true},
        {"archive.tar.gz",      "*.*",        true},
        {"trailing.",           "*.*",        true},
        {"отчёт.doc",           "*.*",        true},
        {"b.ciphered",          "*.ciphered", true},
        {"d.txt.CIPHERED",      "*.ciphered", true},
        {"e.CiPhErEd",          "*.ciphered", true},
        {".ciphered",           "*.ciphered", true},
        {"b.ciphered.bak",      "*.ciphered", false},
        {"bciphered",           "*.ciphered", false},
        {"a.ciphered.ciphered", "*.ciphered", true},
        {"a.ciphered ",         "*.ciphered", false},
        {"ОТЧЁТ.txt",           "отчёт.txt",  false},  // only Latin letters ignore case
        {"ABC",                 "abc",        true},
        {"abc",                 "a*c*",       true},
        {"",                    "*",          true},
        {"",                    "*.*",        false},
    };
    // clang-format on
    for (const auto& c : cases) {
        EXPECT_EQ(MatchesMask(c.name, c.mask), c.matches) << c.name << " ~ " << c.mask;
    }
}

// Twelve files, nine of which have a dot in their own name. "Old.ciphered/y" has one only in its
// folder's name, which shows whether the mask is tried on the file name or on the path.
class CollectionTree : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (const char* name :
             {"a.txt", "readme", "b.ciphered", ".hidden.txt", ".hidden", "d.txt.CIPHERED", "b.ciphered.bak",
              "Sub/c.doc", "Sub/noext", "Sub/Deeper/e.ciphered", "Old.ciphered/x.ciphered", "Old.ciphered/y"}) {
            writeFile(tree / name, name);
        }
        // An empty folder whose name fits "*.*": a walk that took folders for files would collect
        // it.
        fs::create_directory(tree.path() / "Empty.dir");
    }

    std::string root(const std::string& suffix = "") const { return veltrim::test::utf8Path(tree.path()) + suffix; }
    std::string at(const std::string& relative) const { return tree / relative; }

    TempDir tree;
};

TEST_F(CollectionTree, CollectsMatchingFilesOfTheWholeTree)
{
    // Sub and Deeper have no dot yet are entered, so the mask selects files and does not limit
    // which folders are walked.
    EXPECT_EQ(asSet(collect(root(), "*.*")), asSet({at("a.txt"), at("b.ciphered"), at(".hidden.txt"), at(".hidden"),
                                                    at("d.txt.CIPHERED"), at("b.ciphered.bak"), at("Sub/c.doc"),
                                                    at("Sub/Deeper/e.ciphered"), at("Old.ciphered/x.ciphered")}));
    EXPECT_EQ(
        asSet(collect(root(), "*.ciphered")),
        asSet({at("b.ciphered"), at("d.txt.CIPHERED"), at("Sub/Deeper/e.ciphered"), at("Old.ciphered/x.ciphered")}));
    EXPECT_EQ(asSet(collect(root(), "*.*", false)), asSet({at("a.txt"), at("b.ciphered"), at(".hidden.txt"),
                                                           at(".hidden"), at("d.txt.CIPHERED"), at("b.ciphered.bak")}));
}

TEST_F(CollectionTree, WalksDepthFirstWithSingleSeparators)
{
    // A trailing separator gets no second one.
    const auto paths = collect(root(std::string(1, veltrim::platform::kPathSeparator)), "*.*");
    EXPECT_EQ(asSet(paths), asSet(collect(root(), "*.*")));
    for (const auto& path : paths) {
        EXPECT_EQ(path.find(std::string(2, veltrim::platform::kPathSeparator)), std::string::npos) << path;
    }
    // The files of a subdirectory stand together, its own subdirectory's among them.
    const auto first = std::find_if(paths.begin(), paths.end(), [&](auto& p) { return p.starts_with(at("Sub/")); });
    // The search starts at the first path under Sub, so it measures one unbroken run: c.doc and
    // Deeper/e.ciphered make 2. A file from elsewhere between them would shorten it to 1.
    const auto last = std::find_if(first, paths.end(), [&](auto& p) { return !p.starts_with(at("Sub/")); });
    EXPECT_EQ(last - first, 2);
}

TEST_F(CollectionTree, MissingDirectoriesAddNothingAndOldEntriesStay)
{
    const std::vector<std::string> before = collect(root(), "*.*");
    // Stops here on any other count, because the last check of this test reads table entries 1 to
    // 8 and steps past the first element.
    ASSERT_EQ(before.size(), 9u);

    EXPECT_TRUE(collect(at("missing"), "*.*").empty());
    EXPECT_TRUE(collect(at("Empty.dir"), "*.*").empty());
    // Sub's only match lies in Deeper, out of reach without recursion.
    EXPECT_TRUE(collect(at("Sub"), "*.ciphered", false).empty());

    // Entries past FileCount keep the larger collection's paths.
    EXPECT_EQ(collect(at("Sub/Deeper"), "*.*").size(), 1u);
    // The walk of Deeper found one file and overwrote entry 0 alone; the walks that found nothing
    // wrote no entry.
    EXPECT_EQ(tablePaths(1, 9), std::vector<std::string>(before.begin() + 1, before.end()));
}

// The batch's compact table keeps what the global table keeps: the same paths in the same order, each
// with its identity; every entry of every folder listed, the files' own among them; and after files
// are dropped the rest keep their order, their paths and their place in their folders' listings.
TEST_F(CollectionTree, TheCompactTableHoldsWhatTheTableHolds)
{
    writeFile(tree / "Sub/Deeper/Ещё глубже/отчёт.ciphered", "x");
    // Gives ten files, the nine of the fixture and the one just written. FileList must stay as
    // this walk left it, since the identities are compared with it below.
    const std::vector<std::string> expected = collect(root(), "*.*");
    FileTable table;
    EXPECT_EQ(table.AddTree(root(), "*.*", 7, {}), expected.size());
    ASSERT_EQ(table.size(), expected.size());
    std::set<std::string> listed;
    for (std::uint32_t f = 0; f < table.folderCount(); ++f) {
        table.ForEachListed(f, [&](std::string_view name, std::uint32_t file) {
            listed.insert(table.folderPath(f) + std::string(name));
            // kNone marks a listed entry that is not a file of the table, such as a folder or a
            // name the mask turned down.
            if (file != FileTable::kNone) {
                EXPECT_EQ(table.path(file), table.folderPath(f) + std::string(name));
            }
        });
    }
    for (std::size_t i = 0; i < table.size(); ++i) {
        EXPECT_EQ(table.path(i), expected[i]);
        EXPECT_EQ(table.tree(i), 7u);
        EXPECT_TRUE(table.regular(i));
        EXPECT_EQ(table.identity(i), FileList[i].identity) << expected[i];
        EXPECT_EQ(listed.count(expected[i]), 1u);
    }
    // Three files without a dot and two folders: none is collected, yet each must appear in a
    // listing.
    for (const char* other : {"readme", "Sub/noext", "Empty.dir", "Sub/Deeper", "Old.ciphered/y"}) {
        EXPECT_EQ(listed.count(at(other)), 1u) << other;
    }

    const auto given = at("Sub/c.doc");
    // This path is in the table already through its tree. AddFile still appends a second entry, at
    // index 10, and gives it no tree number.
    table.AddFile(given, FileList[0].identity, true);
    table.AddFile("relative name", std::nullopt, false);
    EXPECT_EQ(table.path(expected.size()), given);
    EXPECT_EQ(table.tree(expected.size()), FileTable::kNone);
    EXPECT_EQ(table.path(expected.size() + 1), "relative name");
    EXPECT_FALSE(table.identity(expected.size() + 1));

    // Keeps the odd ones of twelve entries, so new index i holds old index 2 * i + 1. The repeated
    // c.doc at 10 goes, and "relative name" moves from 11 to 5.
    table.Retain([](std::size_t i) { return i % 2 == 1; });
    ASSERT_EQ(table.size(), (expected.size() + 2) / 2);
    std::size_t numbered = 0;
    for (std::uint32_t f = 0; f < table.folderCount(); ++f) {
        table.ForEachListed(f, [&](std::string_view name, std::uint32_t file) {
            if (file != FileTable::kNone) {
                EXPECT_EQ(table.path(file), table.folderPath(f) + std::string(name));
                ++numbered;
            }
        });
    }
    // Six files remain and six listed entries refer to one, so dropped files are no longer
    // numbered in the listings, and the file added by its relative name is listed too.
    EXPECT_EQ(numbered, table.size());
    for (std::size_t i = 0; i + 1 < table.size(); ++i) {
        EXPECT_EQ(table.path(i), expected[2 * i + 1]);
    }
    EXPECT_EQ(table.path(table.size() - 1), "relative name");
}

// Each folder's names are kept as they differ from the one before: every name comes back whole, in a
// folder of many names that share long beginnings, of files and of entries that are not, before and
// after files are dropped.
TEST(Collection, NamesSharingTheirBeginningsComeBackWhole)
{
    TempDir tree;
    const std::string root = veltrim::test::utf8Path(tree.path());
    const std::string shared(150, 'x'); // longer than the part of a name told as the one before's
    std::set<std::string> names;
    for (int i = 0; i < 70; ++i) {
        const std::string name = (i % 5 == 0 ? "отчёт " : shared) + std::to_string(i) + (i % 3 == 0 ? ".txt" : "");
        writeFile(tree / name, name);
        names.insert(name);
    }
    fs::create_directory(tree / (shared + "7.txt.d"));
    writeFile(tree / (shared + "7.txt.d/" + shared + "inner.txt"), "inner");
    names.insert(shared + "7.txt.d");

    FileTable table;
    ASSERT_EQ(table.AddTree(root, "*.txt", 0, {}), 25u);
    const auto expectListed = [&] {
        std::set<std::string> listed;
        std::size_t numbered = 0;
        table.ForEachListed(0, [&](std::string_view name, std::uint32_t file) {
            listed.insert(std::string(name));
            if (file != FileTable::kNone) {
                EXPECT_EQ(table.path(file), table.folderPath(0) + std::string(name));
                EXPECT_TRUE(name.ends_with(".txt")) << name;
                ++numbered;
            }
        });
        EXPECT_EQ(listed, names);
        std::size_t inFolder = 0;
        for (std::size_t i = 0; i < table.size(); ++i) {
            inFolder += table.folder(i) == 0 ? 1 : 0;
        }
        EXPECT_EQ(numbered, inFolder);
    };
    expectListed();
    std::set<std::string> paths;
    for (std::size_t i = 0; i < table.size(); ++i) {
        paths.insert(table.path(i));
    }
    const std::string within = shared + "7.txt.d" + veltrim::platform::kPathSeparator + shared + "inner.txt";
    EXPECT_EQ(paths.count(table.folderPath(0) + within), 1u);
    table.Retain([](std::size_t i) { return i % 2 == 0; });
    expectListed();
}

TEST(Collection, GrowsBeyondAThousandFiles)
{
    TempDir tree;
    for (int i = 0; i < 1500; ++i) {
        writeFile(tree / ("f" + std::to_string(i) + ".txt"), "");
    }
    const auto paths = collect(veltrim::test::utf8Path(tree.path()), "*.*");
    EXPECT_EQ(paths.size(), 1500u);
    // The count alone would miss an entry stored twice in place of another while the table grows;
    // distinct paths reveal it.
    EXPECT_EQ(asSet(paths).size(), 1500u);
}

// Links inside the tree lead nowhere: nothing is collected through them, nothing removed through them.
#ifndef _WIN32 // links and FIFOs of the Windows backend: tests/windows
TEST(Collection, LinksAndSpecialFilesAreNeitherFollowedNorCollected)
{
    TempDir outside;
    writeFile(outside / "keep.txt", "outside");
    TempDir tree;
    writeFile(tree / "own.txt", "inside");
    fs::create_directory_symlink(outside.path(), tree.path() / "link.dir");
    fs::create_symlink(outside / "keep.txt", tree.path() / "link.txt");
    // All three extra entries have a dot in their names and so fit "*.*"; only their kind can keep
    // them out of the result.
    ASSERT_EQ(::mkfifo((tree / "pipe.fifo").c_str(), 0600), 0);

    EXPECT_EQ(collect(veltrim::test::utf8Path(tree.path()), "*.*"), std::vector<std::string>{tree / "own.txt"});

    // Removal has to delete the two links and the FIFO themselves, or the folder could not go,
    // while the file behind the links keeps its content.
    RemoveDirectoryTree(veltrim::test::utf8Path(tree.path()));
    EXPECT_FALSE(exists(veltrim::test::utf8Path(tree.path())));
    EXPECT_EQ(veltrim::test::readFile(outside / "keep.txt"), "outside");
}
#endif

// What a folder given to a quick dialog holds decides which dialog opens and what it asks.
TEST(FolderFiles, CountsTheTreesFilesAndItsEncryptedOnes)
{
    struct Case {
        std::vector<std::string> files; // relative paths, folders made on the way
        std::size_t all;
        std::size_t encrypted;
    };
    const Case cases[] = {
        {{"a.ciphered", "sub/deeper/b.CIPHERED"}, 2, 2},
        {{"a.ciphered", "sub/b.txt", "sub/c.ciphered"}, 3, 2},
        {{"plain", "x.ciphered.txt", "sub/.ciphered.bak"}, 3, 0},
        {{}, 0, 0},
    };
    for (const Case& c : cases) {
        TempDir tree;
        for (const std::string& file : c.files) {
            fs::create_directories((tree.path() / file).parent_path());
            writeFile(tree / file, "x");
        }
        fs::create_directory(tree.path() / "empty folder");
#ifndef _WIN32 // links of the Windows backend: tests/windows
        // A link is neither counted nor followed, whatever its name.
        fs::create_symlink(tree.path() / "nowhere.txt", tree.path() / "link.ciphered");
#endif
        const std::string path = veltrim::test::utf8Path(tree.path());
        SCOPED_TRACE(path);
        const auto counted = CountFolderFiles(path);
        ASSERT_TRUE(counted.has_value());
        EXPECT_EQ(counted->files, c.all);
        EXPECT_EQ(counted->encrypted, c.encrypted);
        EXPECT_EQ(HoldsOnlyEncryptedFiles(path), c.all > 0 && c.encrypted == c.all);
    }

    // Only a folder is counted: not a file, nor a link to a folder.
    TempDir other;
    writeFile(other / "f.ciphered", "x");
    std::vector<std::string> names{"f.ciphered", "missing"};
#ifndef _WIN32
    fs::create_directory(other.path() / "folder");
    fs::create_directory_symlink(other.path() / "folder", other.path() / "link");
    names.push_back("link");
#endif
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(CountFolderFiles(other / name).has_value());
        EXPECT_FALSE(HoldsOnlyEncryptedFiles(other / name));
    }
}
