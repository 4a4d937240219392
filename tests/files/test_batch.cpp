// The batch rules: a source is destroyed only as it was read, a file only where it was found, and a
// tree only when everything in it was destroyed.
#include "cipher/Pipeline.h"
#include "files/Batch.h"
#include "files/CopyDigest.h"
#include "files/LinkRefusal.h"
#include "files/PathRules.h"
#include "files/TreeRemoval.h"
#include "files/Wipe.h"
#include "platform/Error.h"
#include "support/ErrorText.h"
#include "support/FileHelpers.h"
#include "support/Holder.h"
#include "support/RecordedBatch.h"
#include "support/TempDir.h"
#include "support/WorkSeen.h"
#include "support/Workers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <numeric>
#include <optional>
#include <random>
#include <set>
#include <thread>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

using namespace veltrim;
using namespace veltrim::files;
using test::errorText;
using test::exists;
using test::readFile;
using test::TempDir;
using test::writeFile;
namespace fs = std::filesystem;

namespace {

using Recorded = test::RecordedBatch;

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

// A copy's digest, which the copy read back is compared with before its source is destroyed, is that
// of the bytes written, whether one thread wrote them or the two of a large file's transfer, which take
// a chunk's digest before its turn to be written.
TEST(CopyDigest, OfACopyIsThatOfTheBytesWritten)
{
    const std::int64_t sizes[] = {7, 3 * CopyDigest::kBlockSize + 5, cipher::kSequentialPipeLimit + 1,
                                  3 * cipher::kPipeChunkSize + 4100};
    std::mt19937 random(40);
    for (const std::int64_t size : sizes) {
        SCOPED_TRACE(size);
        TempDir dir;
        std::string content(static_cast<std::size_t>(size), '\0');
        for (char& c : content) {
            c = static_cast<char>(random());
        }
        const std::string source = dir / "source.bin";
        writeFile(source, content);
        const Transformed encrypted = EncryptFile(source, EncryptedName(source), "key");
        fs::rename(EncryptedName(source), dir / "other.bin.ciphered");
        const Transformed decrypted = DecryptFile(dir / "other.bin.ciphered", dir / "other.bin", "key");
        for (const Transformed* copy : {&encrypted, &decrypted}) {
            SCOPED_TRACE(copy->destination);
            const std::string written = readFile(copy == &encrypted ? dir / "other.bin.ciphered" : copy->destination);
            CopyDigest expected;
            expected.Add(reinterpret_cast<const std::uint8_t*>(written.data()), size, 0);
            ASSERT_TRUE(copy->copyDigest);
            EXPECT_EQ(*copy->copyDigest, expected.value());
        }
        EXPECT_EQ(readFile(dir / "other.bin"), content);
    }
}

#ifndef _WIN32 // on Windows nobody can write to a file while it is read: tests/windows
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
        return true;
    };
    EXPECT_EQ(errorText([&] { EncryptFile(source, source + ".ciphered", "key", appendOnce); }),
              "Файл \"" + source + "\" не зашифрован: он изменился, пока его читали");
    EXPECT_EQ(readFile(source + ".ciphered"), "older copy");
    EXPECT_EQ(fs::file_size(source), (5u << 20) + 9);
}
#endif

// Small files are copied several at a time and a large one alone, with its progress; files of one name
// and the names of a file with many all come out right.
TEST(Batch, SmallFilesAreCopiedManyAtATimeAndALargeOneAlone)
{
    const test::FixedWorkers workers(4);
    TempDir dir;
    constexpr int kSmall = 40;
    for (int i = 0; i < kSmall; ++i) {
        writeFile(dir / ("tree/f" + std::to_string(i)), "file number " + std::to_string(i));
    }
    constexpr int kNames = 20; // of one file
    writeFile(dir / "tree/name0", "one file, many names");
    for (int i = 1; i < kNames; ++i) {
        fs::create_hard_link(dir / "tree/name0", dir / ("tree/name" + std::to_string(i)));
    }
    const std::string large(3 << 20, 'L');
    writeFile(dir / "big/large", large); // after the small ones

    test::WorkSeen seen;
    std::mutex mutex;
    std::vector<std::string> failures;
    std::vector<std::size_t> started;
    std::vector<std::int64_t> progress;
    std::set<std::size_t> begunDuringProgress; // how many files had been begun, at each progress
    BatchEvents events;
    events.begun = [&](Step, std::size_t, std::int64_t) { seen.arm(); };
    events.started = [&](Step, const std::string&, std::size_t index, std::size_t, std::int64_t) {
        started.push_back(index);
    };
    events.progressed = [&](std::int64_t written) {
        const std::lock_guard lock(mutex);
        progress.push_back(written);
        begunDuringProgress.insert(seen.begun().size());
    };
    events.failed = [&](const std::string& message) { failures.push_back(message); };
    // The first small file begun is held until another is begun beside it: copied one after the
    // other, that would never come.
    bool secondBegunBeside = false;
    const Naming naming = seen.naming(Batch::EncryptedNaming(), [&](const std::string&, std::size_t begun) {
        if (begun == 1) {
            secondBegunBeside = seen.waitForBegun(2);
        }
    });
    Batch batch(events);
    batch.Add(dir / "tree", "*");
    batch.Add(dir / "big/large", "*");
    const std::size_t count = batch.size();
    ASSERT_EQ(count, kSmall + kNames + 1u);
    batch.Encrypt("key", naming);
    EXPECT_EQ(failures, std::vector<std::string>{});
    std::vector<std::size_t> inOrder(count);
    std::iota(inOrder.begin(), inOrder.end(), std::size_t{0});
    EXPECT_EQ(started, inOrder);
    EXPECT_EQ(seen.begun().size(), count);
    EXPECT_TRUE(secondBegunBeside);
    ASSERT_FALSE(progress.empty());
    EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
    EXPECT_GE(progress.back(), static_cast<std::int64_t>(large.size())); // the large file's alone
    EXPECT_EQ(begunDuringProgress.size(), 1u); // no other file was begun while it was copied

    for (const char* folder : {"tree", "big"}) {
        for (const auto& entry : fs::directory_iterator(dir / folder)) {
            if (entry.path().extension() != ".ciphered") {
                fs::remove(entry.path());
            }
        }
    }
    Recorded back;
    back.batch.Add(dir / "tree", "*.ciphered");
    back.batch.Add(dir / "big", "*.ciphered");
    back.batch.Decrypt("key");
    EXPECT_EQ(back.failures, std::vector<std::string>{});
    for (int i = 0; i < kSmall; ++i) {
        EXPECT_EQ(readFile(dir / ("tree/f" + std::to_string(i))), "file number " + std::to_string(i));
    }
    for (int i = 0; i < kNames; ++i) {
        EXPECT_EQ(readFile(dir / ("tree/name" + std::to_string(i))), "one file, many names");
    }
    EXPECT_EQ(readFile(dir / "big/large"), large);
}

#ifndef _WIN32
// A thread keeps the folder of its last file open for the next: each copy must still land in its own
// source's folder where folders hold files of one name, and no folder may stay open once the batch
// is done, or a drive could not be ejected while the window stays open.
TEST(Batch, CopiesLandInTheirOwnFoldersAndNoFolderStaysOpen)
{
    TempDir dir;
    // Three files of the same three names in each folder, each holding its own path.
    const auto eachFile = [&](const auto& act) {
        for (const std::string folder : {"tree", "tree/a", "tree/a/a", "tree/b", "tree/b/a"}) {
            for (int i = 0; i < 3; ++i) {
                act(dir / (folder + "/same" + std::to_string(i)), folder + " " + std::to_string(i));
            }
        }
    };
    eachFile([](const fs::path& path, const std::string& text) { writeFile(path, text); });
    const auto openFolders = [] {
        std::size_t count = 0;
        for (const auto& entry : fs::directory_iterator("/proc/self/fd")) {
            std::error_code error;
            count += fs::is_directory(entry.path(), error) ? 1 : 0;
        }
        return count;
    };
    const std::size_t before = openFolders();

    Recorded encrypt;
    encrypt.batch.Add(dir / "tree", "*");
    encrypt.batch.Encrypt("key");
    EXPECT_EQ(encrypt.failures, std::vector<std::string>{});
    EXPECT_EQ(openFolders(), before);
    eachFile([](const fs::path& path, const std::string&) { fs::remove(path); });
    Recorded decrypt;
    decrypt.batch.Add(dir / "tree", "*.ciphered");
    decrypt.batch.Decrypt("key");
    EXPECT_EQ(decrypt.failures, std::vector<std::string>{});
    EXPECT_EQ(openFolders(), before);
    eachFile([](const fs::path& path, const std::string& text) { EXPECT_EQ(readFile(path), text); });
}

// links and FIFOs of the Windows backend: tests/windows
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
#endif

// A failure in a batch that goes on: the others are done, the failed file is reported once and its
// source kept; without a failure handler the first one ends the batch.
TEST(Batch, FailuresAreReportedAndTheRestIsDone)
{
    TempDir dir;
    for (const char* name : {"1.txt", "2.txt", "3.txt"}) {
        writeFile(dir / (std::string("tree/") + name), std::string("content of ") + name);
    }
    // Another instance holds the second file.
    const veltrim::test::OtherInstanceHolds holder(dir / "tree/2.txt");
    ASSERT_TRUE(holder.held());

    Recorded going;
    going.batch.Add(dir / "tree", "*");
    going.batch.Encrypt("key");
    going.batch.WipeSources();
    EXPECT_EQ(going.failures.size(), 1u);
    EXPECT_EQ(going.failures[0],
              "Cannot open file \"" + dir / "tree/2.txt" + "\". " + SystemErrorText(veltrim::platform::kFileBusy));
    EXPECT_EQ(readFile(dir / "tree/2.txt"), "content of 2.txt");
    EXPECT_FALSE(exists(dir / "tree/2.txt.ciphered"));
    for (const char* done : {"1.txt", "3.txt"}) {
        EXPECT_FALSE(exists(dir / (std::string("tree/") + done)));
        EXPECT_TRUE(exists(dir / (std::string("tree/") + done + ".ciphered")));
    }

    Batch stopping{BatchEvents{}};
    stopping.Add(dir / "tree", "*.txt");
    EXPECT_EQ(errorText([&] { stopping.Destroy(); }),
              "Cannot open file \"" + dir / "tree/2.txt" + "\". " + SystemErrorText(veltrim::platform::kFileBusy));
    EXPECT_TRUE(exists(dir / "tree"));
}

// The format leaves a file of 1 to 7 bytes as it is: its copy is still written, the batch tells of
// it, and its source outlives the wipe of the sources. An empty file and one of a whole block or more
// are encrypted as ever, and their sources go.
TEST(Batch, TheSourceOfACopyTheFormatLeavesReadableIsKept)
{
    struct Case {
        std::size_t size;
        bool readable;
    };
    const Case cases[] = {{0, false}, {1, true}, {5, true}, {7, true}, {8, false}, {9, false}, {15, false}};
    TempDir dir;
    const auto source = [&](const Case& c) { return dir / ("tree/f" + std::to_string(c.size)); };
    const auto content = [](const Case& c) { return std::string(c.size, 'p'); };
    std::vector<std::pair<std::string, std::string>> expected;
    for (const auto& c : cases) {
        writeFile(source(c), content(c));
        if (c.readable) {
            expected.emplace_back(source(c), source(c) + ".ciphered");
        }
    }
    std::vector<std::pair<std::string, std::string>> told;
    BatchEvents events;
    events.failed = [](const std::string& message) { ADD_FAILURE() << message; };
    events.leftReadable = [&](const std::string& from, const std::string& copy, std::int64_t size) {
        EXPECT_EQ(readFile(from).size(), static_cast<std::size_t>(size)) << from;
        told.emplace_back(from, copy);
    };
    Batch batch(events);
    batch.Add(dir / "tree", "*");
    batch.Encrypt("key");
    EXPECT_EQ(batch.unprotected(), expected.size());
    EXPECT_EQ(batch.protectedCopies(), std::size(cases) - expected.size());
    batch.WipeSources();

    std::sort(told.begin(), told.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(told, expected);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.size);
        EXPECT_EQ(exists(source(c)), c.readable);
        ASSERT_TRUE(exists(source(c) + ".ciphered"));
        EXPECT_EQ(readFile(source(c) + ".ciphered") == content(c), c.size < 8);
    }
}

#ifndef _WIN32 // links and FIFOs of the Windows backend: tests/windows
TEST(RemoveDirectoryTree, ReportsWhatStays)
{
    TempDir dir;
    writeFile(dir / "tree/keep/stuck.txt", "stuck");
    writeFile(dir / "tree/gone.txt", "gone");
    const std::string mountPoint = dir / "tree/mnt";
    fs::create_directory(mountPoint);
    if (::geteuid() != 0
        || std::system(("mount -t tmpfs -o size=64k tmpfs '" + mountPoint + "' 2>/dev/null").c_str()) != 0) {
        GTEST_SKIP() << "cannot mount a file system here";
    }
    const std::vector<std::string> left = RemoveDirectoryTree(dir / "tree");
    std::system(("umount '" + mountPoint + "'").c_str());
    EXPECT_EQ(left, std::vector<std::string>{"Не удалось удалить \"" + mountPoint + "\". "
                                             + SystemErrorText(veltrim::platform::kFileBusy)});
    EXPECT_FALSE(exists(dir / "tree/gone.txt"));
    EXPECT_TRUE(exists(dir / "tree"));
}
#endif

// A copy never takes the place of another file of the same batch, nor of another file's copy.
TEST(Batch, CopiesNeverReplaceFilesOfTheSameBatch)
{
    struct Case {
        const char* name;
        std::vector<std::pair<std::string, std::string>> files; // name, content
        Step step;
        std::string refused; // the file whose step fails
        std::string because; // the end of its message
        std::vector<std::pair<std::string, std::string>> after; // names that keep their content
    };
    const Case cases[] = {
        {"two files with one plain name",
         {{"a.ciphered", "first"}, {"a.ciphered.ciphered", "second"}},
         Step::Decrypt,
         "a.ciphered.ciphered",
         "не расшифрован: в \"%/a\" записывается копия файла \"%/a.ciphered\"",
         {{"a.ciphered.ciphered", "second"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        Recorded run;
        for (const auto& [name, content] : c.files) {
            writeFile(dir / name, content);
            run.batch.Add(dir / name, "*");
        }
        if (c.step == Step::Encrypt) {
            run.batch.Encrypt("key");
        } else {
            run.batch.Decrypt("key");
        }
        std::string because = c.because;
        for (auto at = because.find('%'); at != std::string::npos; at = because.find('%')) {
            because.replace(at, 2, dir / ""); // "%/" is the folder with its separator
        }
        ASSERT_EQ(run.failures.size(), 1u);
        EXPECT_EQ(run.failures[0], "Файл \"" + dir / c.refused + "\" " + because);
        for (const auto& [name, content] : c.after) {
            EXPECT_EQ(readFile(dir / name), content) << name;
        }
    }
}

// A stopped or repeated batch can be run to its end: beside a plain file of the batch, its encrypted
// name is its earlier output, which the new copy replaces, and which is neither encrypted again nor
// destroyed as a source; the same for a plain file beside its encrypted one when decrypting.
TEST(Batch, ARepeatedBatchFinishesTheRest)
{
    TempDir dir;
    const auto at = [&](const std::string& name) { return dir / ("tree/" + name); };
    for (const std::string name : {"a", "b", "c"}) {
        writeFile(at(name), "content of " + name);
    }
    EncryptFile(dir / "tree/a", dir / "tree/a.ciphered", "key"); // done by the run that was stopped
    writeFile(dir / "tree/b.ciphered", "an encryption of an older b");
    Recorded encrypt;
    encrypt.batch.Add(dir / "tree", "*");
    encrypt.batch.Encrypt("key");
    encrypt.batch.WipeSources();
    EXPECT_EQ(encrypt.failures, std::vector<std::string>{});
    for (const std::string name : {"a", "b", "c"}) {
        EXPECT_FALSE(exists(at(name))) << name;
        EXPECT_EQ(test::decryptedContent(at(name + ".ciphered"), "key"), "content of " + name);
        EXPECT_FALSE(exists(at(name + ".ciphered.ciphered"))) << name;
    }

    // Decrypting: "a" beside "a.ciphered" is its earlier output, left as it is where it holds the
    // decryption already; never decrypted itself.
    writeFile(dir / "tree/a", "content of a");
    Recorded decrypt;
    decrypt.batch.Add(dir / "tree/a", "*");
    decrypt.batch.Add(dir / "tree/a.ciphered", "*");
    decrypt.batch.Decrypt("key");
    EXPECT_EQ(decrypt.failures, std::vector<std::string>{});
    EXPECT_EQ(decrypt.batch.decryptionTally().leftAsTheyWere, 1u);
    EXPECT_EQ(readFile(dir / "tree/a"), "content of a");
}

// A batch told its naming before its trees are added leaves their earlier outputs out as it finds
// them, and ends as one that drops them when its step begins: the same files copied, the same left
// alone, chains of earlier outputs and folders of their own included.
TEST(Batch, EarlierOutputsLeftOutWhileCollectingEndAsTheyWouldOtherwise)
{
    struct Run {
        std::size_t collected;
        std::vector<std::string> failures;
        std::map<std::string, std::string> tree; // each file's path in the tree, and what it holds
    };
    const auto run = [](bool toldBeforehand, bool encrypt) {
        TempDir dir;
        const std::string tree = dir / "tree";
        for (const std::string name : {"a", "b.ciphered", "sub/c", "sub/deeper/d", "d.ciphered"}) {
            writeFile(tree + "/" + name, "content of " + name);
        }
        EncryptFile(tree + "/a", tree + "/a.ciphered", "key");
        EncryptFile(tree + "/a.ciphered", tree + "/a.ciphered.ciphered", "key");
        EncryptFile(tree + "/sub/c", tree + "/sub/c.ciphered", "key");
        fs::create_directory(tree + "/sub/deeper/d.ciphered"); // a folder is nobody's earlier output
        Recorded batch;
        if (toldBeforehand) {
            batch.batch.NameCopiesBy(encrypt ? Batch::EncryptedNaming() : Batch::PlainNaming());
        }
        batch.batch.Add(tree, "*");
        Run done{batch.batch.size(), {}, {}};
        if (encrypt) {
            batch.batch.Encrypt("key");
        } else {
            batch.batch.Decrypt("key", Batch::PlainNaming(), {.acceptDoubt = true});
        }
        for (std::string failure : batch.failures) { // told of the same paths in two folders
            for (auto at = failure.find(tree); at != std::string::npos; at = failure.find(tree)) {
                failure.replace(at, tree.size(), "tree");
            }
            done.failures.push_back(failure);
        }
        for (const auto& entry : fs::recursive_directory_iterator(tree)) {
            if (entry.is_regular_file()) {
                done.tree[entry.path().string().substr(tree.size())] = readFile(entry.path().string());
            }
        }
        return done;
    };
    for (const bool encrypt : {true, false}) {
        SCOPED_TRACE(encrypt ? "encrypting" : "decrypting");
        const Run dropped = run(false, encrypt);
        const Run leftOut = run(true, encrypt);
        EXPECT_EQ(leftOut.failures, dropped.failures);
        EXPECT_EQ(leftOut.tree, dropped.tree);
        // Encrypting: a, b.ciphered, sub/c, sub/deeper/d and d.ciphered; decrypting, all but a and
        // sub/c, the copies of a.ciphered (and of a.ciphered.ciphered) and of sub/c.ciphered.
        EXPECT_EQ(leftOut.collected, encrypt ? 5u : 6u);
        EXPECT_GT(dropped.collected, leftOut.collected);
    }
}

// What appears in a tree after its files were collected was never overwritten: it is not deleted,
// and the tree stays. Two names of one file (hard links) are both destroyed.
TEST(Batch, DestroyRemovesOnlyWhatItOverwrote)
{
    TempDir dir;
    writeFile(dir / "tree/a.txt", "a");
    writeFile(dir / "tree/one", std::string(100000, 'x'));
    fs::create_hard_link(dir / "tree/one", dir / "tree/two");
    writeFile(dir / "outside/secret", "secret");

    Recorded run;
    run.batch.Add(dir / "tree", "*");
    fs::create_hard_link(dir / "outside/secret", dir / "tree/late");
    run.batch.Destroy();

    EXPECT_EQ(run.failures, (std::vector<std::string>{
                                "Файл \"" + dir / "tree/late"
                                + "\" не уничтожен: он появился в каталоге после того, как файлы были собраны"}));
    EXPECT_EQ(readFile(dir / "tree/late"), "secret");
    for (const char* gone : {"tree/a.txt", "tree/one", "tree/two"}) {
        EXPECT_FALSE(exists(dir / gone)) << gone;
    }
}

#ifndef _WIN32 // the Windows backend always looks at both paths itself
// A copy's name taken after the tree was listed is refused or replaced exactly as one that was there
// from the start, though the copy is then put in place without a look at its name beforehand.
TEST(Batch, ACopysNameTakenAfterListingIsTreatedAsOneTakenBefore)
{
    struct Case {
        const char* name;
        // Takes the name `copy` of the copy of `source`; returns a descriptor to close afterwards, or -1.
        int (*take)(const std::string& source, const std::string& copy, const TempDir& dir);
        const char* failure; // the reason in the message, empty when the name is replaced
        unsigned mode; // of the replacement
    };
    // clang-format off
    const Case cases[] = {
        {"the source under that name", [](const std::string& s, const std::string& c, const TempDir&) {
             fs::create_hard_link(s, c); return -1; }, "Device or resource busy", 0},
        {"a link to the source",       [](const std::string& s, const std::string& c, const TempDir&) {
             fs::create_symlink(s, c); return -1; }, "Device or resource busy", 0},
        {"a folder",                   [](const std::string&, const std::string& c, const TempDir&) {
             fs::create_directory(c); return -1; }, "Is a directory", 0},
        {"a file another instance holds", [](const std::string&, const std::string& c, const TempDir&) {
             writeFile(c, "held"); const int fd = ::open(c.c_str(), O_RDONLY); ::flock(fd, LOCK_EX); return fd; },
             "Device or resource busy", 0},
        {"a private file",             [](const std::string&, const std::string& c, const TempDir&) {
             writeFile(c, "older copy"); ::chmod(c.c_str(), 0600); return -1; }, "", 0600},
        {"a link elsewhere",           [](const std::string&, const std::string& c, const TempDir& d) {
             writeFile(d / "outside", "not to be touched"); fs::create_symlink(d / "outside", c); return -1; }, "", 0644},
    };
    // clang-format on
    struct Outcome {
        std::vector<std::string> failures;
        std::string copy; // what the name holds: a file's content, or where a link points
        unsigned mode;
        std::string outside;
    };
    const auto run = [](const Case& c, bool afterListing) {
        TempDir dir;
        const std::string source = dir / "tree/a.ciphered";
        const std::string copy = dir / "tree/a";
        writeFile(source, "12345678");
        ::chmod(source.c_str(), 0644);
        Recorded batch;
        int held = afterListing ? -1 : c.take(source, copy, dir);
        batch.batch.Add(dir / "tree", "*.ciphered");
        if (afterListing) {
            held = c.take(source, copy, dir);
        }
        // A file of the copy's name is replaced only when the user gives it up.
        batch.batch.Decrypt("key", files::Batch::PlainNaming(), {.replaceDiffering = true});
        if (held >= 0) {
            ::close(held);
        }
        struct stat status = {};
        ::lstat(copy.c_str(), &status);
        Outcome outcome{batch.failures,
                        fs::is_symlink(copy)     ? "-> " + fs::read_symlink(copy).string()
                        : fs::is_directory(copy) ? "folder"
                                                 : readFile(copy),
                        status.st_mode & 07777, readFile(dir / "outside")};
        // The two runs are in different folders.
        const std::string folder = dir.path().string();
        outcome.failures.push_back(outcome.copy);
        for (auto& text : outcome.failures) {
            if (const auto at = text.find(folder); at != std::string::npos) {
                text.replace(at, folder.size(), "%");
            }
        }
        outcome.copy = outcome.failures.back();
        outcome.failures.pop_back();
        EXPECT_EQ(readFile(source), "12345678");
        return outcome;
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Outcome before = run(c, false);
        const Outcome after = run(c, true);
        EXPECT_EQ(after.failures, before.failures);
        EXPECT_EQ(after.copy, before.copy);
        EXPECT_EQ(after.mode, before.mode);
        EXPECT_EQ(after.outside, before.outside);
        if (*c.failure != '\0') {
            ASSERT_EQ(after.failures.size(), 1u);
            EXPECT_EQ(after.failures[0], "Cannot create file \"%/tree/a\". " + std::string(c.failure));
        } else {
            EXPECT_EQ(after.failures, std::vector<std::string>{});
            EXPECT_EQ(after.copy.size(), 8u);
            EXPECT_EQ(after.mode, c.mode);
        }
    }
}

// A file the listing found is opened without another look; whatever has taken its place since is
// refused for the reason a look would have given, and nothing is opened that could block or be a
// device's.
TEST(Batch, ASourceSwappedAfterListingIsRefused)
{
    struct Case {
        const char* name;
        void (*swap)(const std::string& source, const TempDir& dir);
        std::string (*failure)(const std::string& source);
    };
    // clang-format off
    const Case cases[] = {
        {"another file", [](const std::string& s, const TempDir& d) { writeFile(d / "new", "other"); fs::rename(d / "new", s); },
         [](const std::string& s) { return "Файл \"" + s + "\" не зашифрован: на его месте теперь другой файл"; }},
        {"a link",       [](const std::string& s, const TempDir& d) { fs::rename(s, d / "moved"); fs::create_symlink(d / "moved", s); },
         [](const std::string& s) { return LinkRefusedText(s); }},
        {"a FIFO",       [](const std::string& s, const TempDir&) { fs::remove(s); ::mkfifo(s.c_str(), 0600); },
         [](const std::string& s) { return std::string(Error::cannotOpen(s, EINVAL).what()); }},
        {"a folder",     [](const std::string& s, const TempDir&) { fs::remove(s); fs::create_directory(s); },
         [](const std::string& s) { return std::string(Error::cannotOpen(s, EISDIR).what()); }},
    };
    // clang-format on
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::string source = dir / "tree/a";
        writeFile(source, "found");
        Recorded run;
        run.batch.Add(dir / "tree", "*");
        c.swap(source, dir);
        run.batch.Encrypt("key");
        EXPECT_EQ(run.failures, std::vector<std::string>{c.failure(source)});
        EXPECT_EQ(std::vector<fs::path>(fs::directory_iterator(dir.path() / "tree"), {}),
                  std::vector<fs::path>{source});
    }
}
#endif

// Stopping a batch: each file begun is finished, no other is begun, the step says it stopped, and a
// tree is not removed; whether or not the batch goes on after failures. The stop comes from inside the
// work of the third file, when at most three others are in hand.
TEST(Batch, StoppingFinishesTheFilesInHandAndBeginsNoOther)
{
    constexpr std::size_t kWorkers = 4;
    const test::FixedWorkers workers(kWorkers);
    enum class Work { Encrypt, Decrypt, WipeSources, Destroy };
    struct Case {
        const char* name;
        Work work;
        bool goesOnAfterFailures;
    };
    // clang-format off
    const Case cases[] = {
        {"encrypt, going on after failures", Work::Encrypt,     true},
        {"encrypt, ending at a failure",     Work::Encrypt,     false},
        {"decrypt",                          Work::Decrypt,     true},
        {"wipe the sources",                 Work::WipeSources, true},
        {"destroy, going on after failures", Work::Destroy,     true},
        {"destroy, ending at a failure",     Work::Destroy,     false},
    };
    // clang-format on
    constexpr int kFiles = 12;
    constexpr std::size_t kStopAfter = 3;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const auto source = [&](int i) { return dir / ("tree/f" + std::to_string(i) + ".txt"); };
        for (int i = 0; i < kFiles; ++i) {
            writeFile(source(i), "content of " + std::to_string(i));
        }
        if (c.work == Work::Decrypt) {
            Batch first{BatchEvents{}};
            first.Add(dir / "tree", "*");
            first.Encrypt("key");
            first.WipeSources();
        }

        std::mutex mutex;
        std::set<std::string> begun; // as told: every file begun is told, once finished
        bool armed = false; // once the step's files are told, and not for the encryption before the wipes
        std::size_t seenAtWork = 0;
        bool stop = false;
        const auto atWork = [&] {
            const std::lock_guard lock(mutex);
            stop = stop || (armed && ++seenAtWork == kStopAfter);
        };
        std::size_t told = 0;
        BatchEvents events;
        events.begun = [&](Step step, std::size_t count, std::int64_t) {
            const std::lock_guard lock(mutex);
            told = count;
            armed = c.work != Work::WipeSources || step == Step::Wipe;
        };
        events.started = [&](Step, const std::string& path, std::size_t, std::size_t, std::int64_t) {
            const std::lock_guard lock(mutex);
            begun.insert(path);
        };
        events.stopping = [&] {
            const std::lock_guard lock(mutex);
            return stop;
        };
        // A copy's name is asked for as its work begins; a wipe's first pass ends within its work.
        const Naming name = c.work == Work::Decrypt ? Batch::PlainNaming() : Batch::EncryptedNaming();
        const Naming naming = [&](std::string_view path) {
            atWork();
            return name(path);
        };
        TestWipeSeams().afterPass = [&](int pass, platform::FileStream&) {
            if (pass == 0) {
                atWork();
            }
        };
        if (c.goesOnAfterFailures) {
            events.failed = [](const std::string& message) { ADD_FAILURE() << message; };
        }
        Batch batch(events);
        batch.Add(dir / "tree", c.work == Work::Decrypt ? "*.ciphered" : "*");
        const auto run = [&] {
            switch (c.work) {
            case Work::Encrypt: batch.Encrypt("key", naming); break;
            case Work::Decrypt: batch.Decrypt("key", naming); break;
            case Work::WipeSources:
                batch.Encrypt("key");
                {
                    const std::lock_guard lock(mutex);
                    begun.clear();
                }
                batch.WipeSources();
                break;
            case Work::Destroy: batch.Destroy(); break;
            }
        };
        EXPECT_THROW(run(), Stopped);
        TestWipeSeams().afterPass = {};
        EXPECT_EQ(told, static_cast<std::size_t>(kFiles));
        // The files in hand beside the third may have been begun before the stop.
        EXPECT_GE(begun.size(), kStopAfter);
        EXPECT_LE(begun.size(), kStopAfter + kWorkers - 1);

        std::set<std::string> expected;
        for (int i = 0; i < kFiles; ++i) {
            const std::string plain = source(i);
            const std::string encrypted = EncryptedName(plain);
            const bool wasBegun = begun.count(c.work == Work::Decrypt ? encrypted : plain) != 0;
            const std::string content = "content of " + std::to_string(i);
            switch (c.work) {
            case Work::Encrypt:
                expected.insert(plain);
                if (wasBegun) {
                    expected.insert(encrypted);
                }
                break;
            case Work::Decrypt:
                expected.insert(encrypted);
                if (wasBegun) {
                    expected.insert(plain);
                    EXPECT_EQ(readFile(plain), content);
                }
                break;
            case Work::WipeSources:
                expected.insert(encrypted);
                if (!wasBegun) {
                    expected.insert(plain);
                }
                break;
            case Work::Destroy:
                if (!wasBegun) {
                    expected.insert(plain);
                }
                break;
            }
            if (c.work != Work::Destroy && exists(plain) && c.work != Work::Decrypt) {
                EXPECT_EQ(readFile(plain), content);
            }
        }
        // Nothing half-done is left: no temporary, and only the copies of files begun.
        std::set<std::string> found;
        for (const auto& entry : fs::directory_iterator(dir / "tree")) {
            found.insert(entry.path().string());
        }
        EXPECT_EQ(found, expected);
    }
}

// A large file stopped within: its copy is abandoned, the temporary removed, and what the destination
// held stays.
TEST(Batch, StoppingWithinALargeFileLeavesTheDestinationAsItWas)
{
    TempDir dir;
    writeFile(dir / "tree/large.bin", std::string(8 << 20, 'x'));
    writeFile(dir / "tree/large.bin.ciphered", "an earlier copy");
    std::atomic<bool> progressed{false};
    BatchEvents events;
    events.progressed = [&](std::int64_t written) { progressed = progressed || written > 0; };
    events.stopping = [&] { return progressed.load(); };
    Batch batch(events);
    batch.Add(dir / "tree", "*.bin");
    EXPECT_THROW(batch.Encrypt("key"), Stopped);
    EXPECT_TRUE(progressed);
    EXPECT_EQ(readFile(dir / "tree/large.bin.ciphered"), "an earlier copy");
    EXPECT_EQ(readFile(dir / "tree/large.bin"), std::string(8 << 20, 'x'));
    std::size_t entries = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(dir / "tree")) {
        ++entries;
    }
    EXPECT_EQ(entries, 2u);
}
