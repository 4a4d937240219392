// The batch rules: a source is destroyed only as it was read, a file only where it was found, and a
// tree only when everything in it was destroyed.
#include "files/Batch.h"
#include "files/PathRules.h"
#include "files/Wipe.h"
#include "platform/Error.h"
#include "support/ErrorText.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

using namespace veltrim;
using namespace veltrim::files;
using test::errorText;
using test::exists;
using test::readFile;
using test::TempDir;
using test::writeFile;
namespace fs = std::filesystem;

namespace {

// A batch that goes on after failures and keeps their texts.
struct Recorded {
    std::vector<std::string> failures;
    Batch batch{eventsRecordingFailures()};

    BatchEvents eventsRecordingFailures()
    {
        BatchEvents events;
        events.failed = [this](const std::string& message) { failures.push_back(message); };
        return events;
    }
};

} // namespace

TEST(WipeSource, OnlyTheFileThatWasReadAndUnchanged)
{
    struct Case {
        const char* name;
        void (*change)(const std::string& source, const TempDir& dir);
        const char* error; // empty: the source is wiped
    };
    // clang-format off
    const Case cases[] = {
        {"unchanged",  [](const std::string&, const TempDir&) {}, ""},
        {"appended",   [](const std::string& s, const TempDir&) { std::ofstream(s, std::ios::app) << "more"; },
                       "\" не уничтожен: он изменился после того, как был прочитан"},
        {"rewritten",  [](const std::string& s, const TempDir&) { std::ofstream(s, std::ios::in | std::ios::out) << "S"; },
                       "\" не уничтожен: он изменился после того, как был прочитан"},
        {"renamed over", [](const std::string& s, const TempDir& d) { writeFile(d / "new", "never encrypted"); fs::rename(d / "new", s); },
                       "\" не уничтожен: на его месте теперь другой файл"},
    };
    // clang-format on
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::string source = dir / "source.txt";
        writeFile(source, "secret content");
        const Transformed copy = EncryptFile(source, EncryptedName(source), "key");
        MakeDurable({copy});
        c.change(source, dir);
        const std::string before = readFile(source);

        const std::string error = errorText([&] { WipeSource(copy); });
        if (*c.error == '\0') {
            EXPECT_EQ(error, "no error");
            EXPECT_FALSE(exists(source));
        } else {
            EXPECT_EQ(error, "Файл \"" + source + c.error);
            EXPECT_EQ(readFile(source), before);
        }
    }
}

// Written to while it is read: no copy of it is kept, an existing one stays, and it is not wiped.
TEST(CipherFile, ASourceWrittenToWhileReadGivesNoCopy)
{
    TempDir dir;
    const std::string source = dir / "log.txt";
    writeFile(source, std::string(5 << 20, 'l'));
    writeFile(source + ".ciphered", "older copy");
    bool appended = false;
    const auto appendOnce = [&](std::int64_t) {
        if (!appended) {
            appended = true;
            std::ofstream(source, std::ios::app) << "late line";
        }
    };
    EXPECT_EQ(errorText([&] { EncryptFile(source, source + ".ciphered", "key", appendOnce); }),
              "Файл \"" + source + "\" не зашифрован: он изменился, пока его читали");
    EXPECT_EQ(readFile(source + ".ciphered"), "older copy");
    EXPECT_EQ(fs::file_size(source), (5u << 20) + 9);
}

// A folder swapped for a link after collection leads the destruction nowhere else, and the tree,
// not wholly destroyed, stays.
TEST(Batch, DestroyWipesOnlyWhatWasFound)
{
    TempDir dir;
    writeFile(dir / "tree/a.txt", "a");
    writeFile(dir / "tree/sub/b.txt", "b");
    writeFile(dir / "outside/b.txt", "not to be touched");

    Recorded run;
    run.batch.Add(dir / "tree", "*");
    ASSERT_EQ(run.batch.size(), 2u);
    fs::rename(dir / "tree/sub", dir / "moved");
    fs::create_directory_symlink(dir / "outside", dir.path() / "tree/sub");
    run.batch.Destroy();

    EXPECT_EQ(readFile(dir / "outside/b.txt"), "not to be touched");
    EXPECT_FALSE(exists(dir / "tree/a.txt"));
    EXPECT_TRUE(exists(dir / "tree"));
    EXPECT_EQ(run.failures, (std::vector<std::string>{
                                "Файл \"" + dir / "tree/sub/b.txt" + "\" не уничтожен: на его месте теперь другой файл",
                                "Каталог \"" + dir / "tree" + "\" не удалён: не все файлы в нём уничтожены"}));
    EXPECT_EQ(run.batch.failures(), 2u);
}

// A failure in a batch that goes on: the others are done, the failed file is reported once and its
// source kept; without a failure handler the first one ends the batch.
TEST(Batch, FailuresAreReportedAndTheRestIsDone)
{
    TempDir dir;
    for (const char* name : {"1.txt", "2.txt", "3.txt"}) {
        writeFile(dir / (std::string("tree/") + name), name);
    }
    // Another instance holds the second file.
    const int holder = ::open((dir / "tree/2.txt").c_str(), O_RDONLY);
    ASSERT_EQ(::flock(holder, LOCK_EX), 0);

    Recorded going;
    going.batch.Add(dir / "tree", "*");
    going.batch.Encrypt("key");
    going.batch.WipeSources();
    EXPECT_EQ(going.failures.size(), 1u);
    EXPECT_EQ(going.failures[0], "Cannot open file \"" + dir / "tree/2.txt" + "\". " + SystemErrorText(EBUSY));
    EXPECT_EQ(readFile(dir / "tree/2.txt"), "2.txt");
    EXPECT_FALSE(exists(dir / "tree/2.txt.ciphered"));
    for (const char* done : {"1.txt", "3.txt"}) {
        EXPECT_FALSE(exists(dir / (std::string("tree/") + done)));
        EXPECT_TRUE(exists(dir / (std::string("tree/") + done + ".ciphered")));
    }

    Batch stopping{BatchEvents{}};
    stopping.Add(dir / "tree", "*.txt");
    EXPECT_EQ(errorText([&] { stopping.Destroy(); }),
              "Cannot open file \"" + dir / "tree/2.txt" + "\". " + SystemErrorText(EBUSY));
    EXPECT_TRUE(exists(dir / "tree"));
    ::close(holder);
}

TEST(RemoveDirectoryTree, ReportsWhatStays)
{
    TempDir dir;
    writeFile(dir / "tree/keep/stuck.txt", "stuck");
    writeFile(dir / "tree/gone.txt", "gone");
    const std::string mountPoint = dir / "tree/mnt";
    fs::create_directory(mountPoint);
    if (::geteuid() != 0 || std::system(("mount -t tmpfs -o size=64k tmpfs '" + mountPoint + "' 2>/dev/null").c_str()) != 0) {
        GTEST_SKIP() << "cannot mount a file system here";
    }
    const std::vector<std::string> left = RemoveDirectoryTree(dir / "tree");
    std::system(("umount '" + mountPoint + "'").c_str());
    EXPECT_EQ(left, std::vector<std::string>{"Не удалось удалить \"" + mountPoint + "\". " + SystemErrorText(EBUSY)});
    EXPECT_FALSE(exists(dir / "tree/gone.txt"));
    EXPECT_TRUE(exists(dir / "tree"));
}
