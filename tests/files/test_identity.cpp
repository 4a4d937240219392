// A batch decides by what a path reaches, not by how it is spelt: a file system that ignores letter
// case, a file given twice, and a ".." after a symbolic link.
#include "files/Batch.h"
#include "files/PathRules.h"
#include "files/Wipe.h"
#include "platform/Directory.h"
#include "platform/FileOpen.h"
#include "platform/FileSet.h"
#include "support/CaseInsensitiveBatch.h"
#include "support/FileHelpers.h"
#include "support/RecordedBatch.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include <sys/stat.h>
#include <unistd.h>

using namespace veltrim;
using namespace veltrim::files;
using test::decryptedContent;
using test::exists;
using test::readFile;
using test::TempDir;
using test::writeFile;
namespace fs = std::filesystem;

namespace {

using Recorded = test::RecordedBatch;

// A small FAT file system mounted through FUSE in a folder of the test's own: names that differ in
// letter case only reach one file there, and FUSE gives it another inode number under each spelling.
class VfatMount {
public:
    explicit VfatMount(const TempDir& dir)
        : m_image(dir / "fat.img")
        , m_mount(dir / "fat")
    {
        fs::create_directories(m_mount);
        struct stat before = {};
        ::stat(m_mount.c_str(), &before);
        const std::string command = "mkfs.vfat -C '" + m_image + "' 4096 >/dev/null 2>&1 && fusefat -o rw+ '" + m_image
                                    + "' '" + m_mount + "' >/dev/null 2>&1";
        if (::access("/dev/fuse", R_OK | W_OK) != 0 || std::system(command.c_str()) != 0) {
            return;
        }
        // fusefat returns once the file system is mounted.
        struct stat now = {};
        m_mounted = ::stat(m_mount.c_str(), &now) == 0 && now.st_dev != before.st_dev;
    }
    ~VfatMount()
    {
        if (m_mounted) {
            const std::string command = "fusermount -u '" + m_mount + "' >/dev/null 2>&1";
            (void)!std::system(command.c_str());
        }
    }
    bool mounted() const { return m_mounted; }
    std::string operator/(const std::string& name) const { return m_mount + "/" + name; }

private:
    std::string m_image;
    std::string m_mount;
    bool m_mounted = false;
};

} // namespace

// "Report" encrypted gives "Report.ciphered", which on FAT is "report.ciphered", another source of
// the same batch; "A.ciphered" and "a.ciphered.ciphered" decrypt to one file there. Neither copy may
// replace the other file, and a source without its copy is never destroyed.
TEST(Identity, CopiesNeverReplaceFilesOfTheBatchWhereCaseIsIgnored)
{
    TempDir dir;
    const VfatMount fat(dir);
    if (!fat.mounted()) {
        GTEST_SKIP() << "no FAT file system through FUSE here (fusefat, mkfs.vfat, /dev/fuse)";
    }
    test::ExpectCopiesNeverReplaceFilesOfTheBatch([&](const std::string& name) { return fat / name; }, true);
}

// Two outputs of one batch whose names differ in letter case only, both made while a file of that
// name was there: the one put in place second finds the other's copy, not the file it examined.
TEST(Identity, AnOutputNeverReplacesAnotherOutputOfItsBatchAtCommit)
{
    TempDir dir;
    const VfatMount fat(dir);
    if (!fat.mounted()) {
        GTEST_SKIP() << "no FAT file system through FUSE here (fusefat, mkfs.vfat, /dev/fuse)";
    }
    writeFile(fat / "source", "source");
    writeFile(fat / "a", "stale");
    const auto input = platform::StatusAt(fat / "source");
    ASSERT_TRUE(input);
    const std::vector<platform::FileIdentity> identities{input->identity};
    const std::vector<std::string> paths{fat / "source"};
    platform::FileSet batch(identities, paths);
    // Both look at the destination before either is in place, as two threads may.
    platform::OutputGuard guard;
    guard.batch = &batch;
    platform::AtomicOutput upper(fat / "A", input->identity, platform::PathCheck::Needed, guard);
    platform::AtomicOutput lower(fat / "a", input->identity, platform::PathCheck::Needed, guard);
    ASSERT_EQ(upper.stream().Write("upper", 5), 5);
    ASSERT_EQ(lower.stream().Write("lower", 5), 5);
    upper.Commit();
    EXPECT_THROW(lower.Commit(), platform::InTheWay);
    EXPECT_EQ(readFile(fat / "a"), "upper");
}

// One file given twice, or given and within its folder given too, is done once: no false failure,
// and no folder left behind.
TEST(Identity, AFileGivenTwiceIsDoneOnce)
{
    TempDir dir;
    writeFile(dir / "tree/a.txt", "file a of the tree");
    writeFile(dir / "tree/sub/b.txt", "file b of the tree");
    writeFile(dir / "single.txt", "single file");

    Recorded encrypt;
    for (const std::string& path :
         {dir / "single.txt", dir / "single.txt", dir / "tree/a.txt", dir / "tree", dir / "tree/", dir / "tree/sub"}) {
        encrypt.batch.Add(path, "*");
    }
    EXPECT_EQ(encrypt.batch.size(), 6u); // as added; the repeats go before any work
    encrypt.batch.Encrypt("key");
    encrypt.batch.WipeSources();
    EXPECT_EQ(encrypt.failures, std::vector<std::string>{});
    for (const char* name : {"single.txt", "tree/a.txt", "tree/sub/b.txt"}) {
        EXPECT_FALSE(exists(dir / name)) << name;
        EXPECT_TRUE(exists(dir / name + ".ciphered")) << name;
    }

    Recorded destroy;
    for (const std::string& path : {dir / "tree/sub", dir / "tree", dir / "tree", dir / "tree/a.txt.ciphered"}) {
        destroy.batch.Add(path, "*");
    }
    destroy.batch.Destroy();
    EXPECT_EQ(destroy.failures, std::vector<std::string>{});
    EXPECT_FALSE(exists(dir / "tree"));
}

// "link/.." is the link target's parent for the system and the link's own folder for the text: such a
// path is refused for destruction and for output, naming both places, and nothing is touched.
TEST(Identity, PathsWhoseTextAndSystemDisagreeAreRefused)
{
    TempDir dir;
    writeFile(dir / "here/f", "here");
    writeFile(dir / "far/away/x", "far");
    writeFile(dir / "far/f", "far f");
    fs::create_directory_symlink(dir / "far/away", dir / "here/link");
    const std::string cwd = fs::current_path();
    fs::current_path(dir / "here");

    for (const std::string given : {"link/..", "link/../f", "link/../"}) {
        SCOPED_TRACE(given);
        Recorded destroy;
        destroy.batch.Add(given, "*");
        destroy.batch.Destroy();
        ASSERT_EQ(destroy.failures.size(), 1u);
        EXPECT_EQ(destroy.failures[0].rfind("Путь \"" + given + "\" не обработан", 0), 0u) << destroy.failures[0];
        EXPECT_NE(destroy.failures[0].find(dir / "far"), std::string::npos) << destroy.failures[0];
    }
    EXPECT_THROW(EncryptFile("f", "link/../f.ciphered", "key"), Error);
    EXPECT_FALSE(exists(dir / "far/f.ciphered"));
    EXPECT_FALSE(exists(dir / "here/f.ciphered"));

    // Where the two agree, ".." is an ordinary part of a path.
    fs::create_directories(dir / "here/real");
    Recorded plain;
    plain.batch.Add("real/../f", "*");
    plain.batch.Encrypt("key");
    EXPECT_EQ(plain.failures, std::vector<std::string>{});
    EXPECT_EQ(decryptedContent(dir / "here/f.ciphered", "key"), "here");

    fs::current_path(cwd);
    EXPECT_EQ(readFile(dir / "far/f"), "far f");
    EXPECT_EQ(readFile(dir / "far/away/x"), "far");
}

// Two names of one file within a batch, whether its sources are destroyed after their encryption or
// it is wiped: the file is overwritten once, through whichever name comes first, and the other name
// only goes. Nothing is refused as changed since it was read, and no name of the batch is left with
// random bytes; only a name outside the batch is told of.
TEST(Identity, NamesOfOneFileWithinABatchGoAsOneFile)
{
    files::TestWipeReach() = platform::WipeReach::InPlace;
    for (const bool encrypted : {true, false}) {
        for (const bool nameOutside : {false, true}) {
            SCOPED_TRACE(std::string(encrypted ? "sources destroyed" : "wiped")
                         + (nameOutside ? ", a name outside" : ""));
            TempDir dir;
            writeFile(dir / "tree/a.txt", "shared content");
            fs::create_directories(dir.path() / "tree/sub");
            fs::create_hard_link(dir / "tree/a.txt", dir / "tree/sub/b.txt");
            if (nameOutside) {
                fs::create_hard_link(dir / "tree/a.txt", dir / "outside.txt");
            }
            std::vector<std::string> notices;
            std::vector<std::string> failures;
            BatchEvents events;
            events.noticed = [&](const std::string& message) { notices.push_back(message); };
            events.failed = [&](const std::string& message) { failures.push_back(message); };
            Batch batch(events, Purpose::Destroy);
            batch.Add(dir / "tree", "*");
            if (encrypted) {
                batch.Encrypt("key");
                batch.WipeSources();
            } else {
                batch.Destroy();
            }
            EXPECT_EQ(failures, std::vector<std::string>{});
            EXPECT_FALSE(exists(dir / "tree/a.txt") || exists(dir / "tree/sub/b.txt"));
            if (encrypted) {
                EXPECT_EQ(decryptedContent(dir / "tree/a.txt.ciphered", "key"), "shared content");
                EXPECT_EQ(decryptedContent(dir / "tree/sub/b.txt.ciphered", "key"), "shared content");
            } else {
                EXPECT_FALSE(exists(dir / "tree"));
            }
            if (nameOutside) {
                ASSERT_EQ(notices.size(), 1u);
                EXPECT_TRUE(notices[0] == OtherNamesText(dir / "tree/a.txt", 2)
                            || notices[0] == OtherNamesText(dir / "tree/sub/b.txt", 2))
                    << notices[0];
                EXPECT_NE(readFile(dir / "outside.txt"), "shared content");
            } else {
                EXPECT_EQ(notices, std::vector<std::string>{});
            }
        }
    }
    files::TestWipeReach().reset();
}

// A source with other names (hard links) holds the same bytes under each: wiping it leaves random bytes
// under the others, and the user is told so, once the wipe succeeded.
TEST(Identity, ASourceWithOtherNamesIsNoticedWhenDestroyed)
{
    TempDir dir;
    writeFile(dir / "a.txt", "shared content");
    fs::create_hard_link(dir / "a.txt", dir / "other name");
    writeFile(dir / "alone.txt", "alone content");
    // Only the other names are told of here, wherever the tests' folder lies.
    files::TestWipeReach() = platform::WipeReach::InPlace;
    std::vector<std::string> notices;
    BatchEvents events;
    events.noticed = [&](const std::string& message) { notices.push_back(message); };
    Batch batch(events);
    batch.Add(dir / "a.txt", "*");
    batch.Add(dir / "alone.txt", "*");
    batch.Encrypt("key");
    batch.WipeSources();
    EXPECT_EQ(notices, std::vector<std::string>{OtherNamesText(dir / "a.txt", 2)});
    files::TestWipeReach().reset();
    EXPECT_NE(readFile(dir / "other name"), "shared content");
    EXPECT_EQ(decryptedContent(dir / "a.txt.ciphered", "key"), "shared content");
}
