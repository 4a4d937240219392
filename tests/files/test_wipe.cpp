#include "files/LinkRefusal.h"
#include "files/TreeRemoval.h"
#include "files/Wipe.h"
#include "platform/Error.h"
#include "platform/linux/Descriptor.h"
#include "support/Child.h"
#include "support/ErrorText.h"
#include "support/Immutable.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <fcntl.h>
#include <filesystem>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace veltrim;
using namespace veltrim::files;
using test::exists;
using test::readFile;
using test::TempDir;
using test::writeFile;
namespace fs = std::filesystem;

namespace {

// Clears the seams when a test ends.
struct SeamGuard {
    // A destructor also runs when an ASSERT leaves the test early. The hooks capture the test's
    // local variables by reference, so one left in place would write to dead variables during the
    // next wipe.
    ~SeamGuard() { TestWipeSeams() = {}; }
};

// Byte i is seed + 7 * i, cut to eight bits: from 'a' (97) come 97, 104, 111 and so on. As 7 is
// odd, all 256 values occur before the sequence repeats.
std::string pattern(std::size_t size, char seed)
{
    std::string s(size, '\0');
    for (std::size_t i = 0; i < size; ++i) {
        s[i] = static_cast<char>(seed + i * 7);
    }
    return s;
}

std::string wipeError(const std::string& path)
{
    return test::errorText([&] { WipeFile(path); });
}

} // namespace

TEST(Wipe, EachPassRepeatsOnePatternOverTheWholeLength)
{
    SeamGuard guard;
    for (const std::size_t size : {0, 1, 4096, 4097, 10000, (1 << 20) + 4097}) {
        SCOPED_TRACE(size);
        TempDir dir;
        const std::string path = dir / "secret.txt";
        const std::string original = pattern(size, 'a');
        writeFile(path, original);

        std::vector<std::int64_t> writes;
        std::vector<std::string> passes;
        TestWipeSeams().write = [&](platform::FileStream& file, const std::uint8_t* data, std::int64_t n,
                                    std::int64_t at) {
            writes.push_back(n);
            return file.WriteAt(data, n, at);
        };
        // Read through the wipe's own descriptor: any other open would have to wait for the wipe.
        TestWipeSeams().afterPass = [&](int, platform::FileStream& file) {
            std::string onDisk(size + 1, '\0');
            onDisk.resize(static_cast<std::size_t>(
                std::max<ssize_t>(0, ::pread(platform::DescriptorOf(file), onDisk.data(), onDisk.size(), 0))));
            passes.push_back(onDisk);
        };

        WipeFile(path);

        EXPECT_FALSE(exists(path));
        ASSERT_EQ(passes.size(), 3u);
        std::vector<std::int64_t> perPass;
        for (std::size_t left = size; left > 0; left -= std::min<std::size_t>(left, 1 << 20)) {
            perPass.push_back(static_cast<std::int64_t>(std::min<std::size_t>(left, 1 << 20)));
        }
        std::vector<std::int64_t> expectedWrites;
        for (int i = 0; i < 3; ++i) {
            expectedWrites.insert(expectedWrites.end(), perPass.begin(), perPass.end());
        }
        EXPECT_EQ(writes, expectedWrites);
        for (const auto& onDisk : passes) {
            ASSERT_EQ(onDisk.size(), size); // the length never changes before the deletion
            for (std::size_t at = 4096; at < size; at += 4096) {
                EXPECT_EQ(onDisk.compare(at, 4096, onDisk, 0, std::min<std::size_t>(4096, size - at)), 0);
            }
        }
        if (size >= 16) {
            EXPECT_NE(passes[0].substr(0, 16), original.substr(0, 16));
            EXPECT_NE(passes[0], passes[1]);
            EXPECT_NE(passes[1], passes[2]);
        }
    }
}

// A sparse file of 5 GiB with data at its start, beyond 4 GiB and in its last bytes: each pass
// writes exactly the 4096-byte stretches that hold data, at 64-bit offsets, and the holes stay holes.
TEST(Wipe, OnlyTheStretchesWithDataAreOverwritten)
{
    SeamGuard guard;
    TempDir dir;
    const std::string path = dir / "huge.img";
    const std::int64_t length = (std::int64_t(5) << 30) + 3;
    writeFile(path, "");
    ASSERT_EQ(::truncate(path.c_str(), length), 0);
    const int fd = ::open(path.c_str(), O_WRONLY);
    const std::int64_t beyond = (std::int64_t(4) << 30) + 8192;
    for (const std::int64_t at : {std::int64_t(0), beyond + 100, length - 3}) {
        ASSERT_EQ(::pwrite(fd, "abc", 3, at), 3);
    }
    ::close(fd);
    struct stat before = {};
    ASSERT_EQ(::stat(path.c_str(), &before), 0);

    std::vector<std::pair<std::int64_t, std::int64_t>> writes;
    std::vector<blkcnt_t> blocks;
    TestWipeSeams().write = [&](platform::FileStream& file, const std::uint8_t* data, std::int64_t n, std::int64_t at) {
        writes.emplace_back(at, n);
        return file.WriteAt(data, n, at);
    };
    TestWipeSeams().afterPass = [&](int, platform::FileStream& file) {
        struct stat status = {};
        ::fstat(platform::DescriptorOf(file), &status);
        blocks.push_back(status.st_blocks);
    };
    // The progress follows the writes and ends at the file's length, its holes counted as done.
    std::vector<std::int64_t> progress;
    WipeFile(path, {}, [&](std::int64_t bytesOfFile) { progress.push_back(bytesOfFile); });
    ASSERT_EQ(progress.size(), 9u);
    EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
    EXPECT_EQ(progress.back(), length);

    // File systems allocate in blocks of up to 4096 bytes here; the last stretch is the file's end.
    const std::vector<std::pair<std::int64_t, std::int64_t>> perPass{{0, 4096}, {beyond, 4096}, {length - 3, 3}};
    std::vector<std::pair<std::int64_t, std::int64_t>> expected;
    for (int pass = 0; pass < 3; ++pass) {
        expected.insert(expected.end(), perPass.begin(), perPass.end());
    }
    EXPECT_EQ(writes, expected);
    EXPECT_EQ(blocks, std::vector<blkcnt_t>(3, before.st_blocks));
    EXPECT_FALSE(exists(path));
}

// Blocks allocated but unwritten read as zeros and count as holes for SEEK_DATA, yet may still hold
// the file's old bytes: they are overwritten like data.
TEST(Wipe, AllocatedButUnwrittenBlocksAreOverwritten)
{
    SeamGuard guard;
    TempDir dir;
    const std::string path = dir / "zeroed.bin";
    writeFile(path, pattern(1 << 20, 's'));
    // fsync makes the file system allocate blocks for data still in memory. Without it the range
    // might be zeroed before any block existed, and the case under test would not arise.
    const int fd = ::open(path.c_str(), O_RDWR);
    ::fsync(fd);
    const bool zeroed = ::fallocate(fd, FALLOC_FL_ZERO_RANGE, 0, 1 << 20) == 0;
    ::close(fd);
    if (!zeroed) {
        GTEST_SKIP() << "this file system cannot zero a range in place";
    }
    std::int64_t written = 0;
    TestWipeSeams().write = [&](platform::FileStream& file, const std::uint8_t* data, std::int64_t n, std::int64_t at) {
        written += n;
        return file.WriteAt(data, n, at);
    };
    WipeFile(path);
    // Three passes over 1 MiB: the whole range is written each time although it reads as zeros.
    EXPECT_EQ(written, 3 << 20);
}

TEST(Wipe, FilesThatCannotBeOpenedStayUntouched)
{
    TempDir dir;
    const std::string readOnly = dir / "read-only.txt";
    writeFile(readOnly, "keep me");
    // May fail, for instance for root on some file systems. The result is kept and the test
    // skipped only at its end, so that the other cases are checked first.
    const bool madeReadOnly = test::makeReadOnly(readOnly);
    writeFile(dir / "target.txt", "target");
    fs::create_symlink(dir / "target.txt", dir.path() / "link.txt");
    fs::create_directory(dir.path() / "folder");
    // Nobody has the pipe's other end open, so the wipe must answer with an error and not wait for
    // a partner.
    ASSERT_EQ(::mkfifo((dir / "pipe").c_str(), 0600), 0);

    const std::string base = dir.path().string();
    // clang-format off
    const std::pair<std::string, std::string> cases[] = {
        {base + "/missing.txt", "Cannot open file \"" + base + "/missing.txt\". No such file or directory"},
        {base + "/link.txt",    LinkRefusedText(base + "/link.txt")},
        {base + "/folder",      "Cannot open file \"" + base + "/folder\". Is a directory"},
        {base + "/pipe",        "Cannot open file \"" + base + "/pipe\". Invalid argument"},
    };
    // clang-format on
    for (const auto& [path, message] : cases) {
        EXPECT_EQ(wipeError(path), message);
    }
    // The link was refused, not followed: its target still has its text.
    EXPECT_EQ(readFile(dir / "target.txt"), "target");

    if (madeReadOnly) {
        EXPECT_TRUE(wipeError(readOnly).starts_with("Cannot open file \"" + readOnly + "\". "));
        EXPECT_EQ(readFile(readOnly), "keep me");
    }
    // Undone before the test returns by either way, so that the temporary folder can be removed.
    test::undoReadOnly(readOnly);
    if (!madeReadOnly) {
        GTEST_SKIP() << "this file system cannot make a file read-only for root";
    }
}

TEST(Wipe, RelativePathsAreNamedAbsolutelyInTheError)
{
    TempDir dir;
    // The current folder belongs to the whole process. It is put back below, and the check between
    // is an EXPECT, which does not return early and skip that.
    const auto saved = fs::current_path();
    fs::current_path(dir.path());
    // No folder "sub" exists, so "sub/.." has to be resolved in the text of the path and not by
    // looking it up on disk.
    EXPECT_EQ(wipeError("sub/../gone.txt"),
              "Cannot open file \"" + (dir / "gone.txt") + "\". No such file or directory");
    fs::current_path(saved);
}

TEST(Wipe, FilesHeldByAnotherProcessAreRefused)
{
    TempDir dir;
    const std::string path = dir / "held.txt";
    writeFile(path, "content");
    const std::string busy = "Cannot open file \"" + path + "\". Device or resource busy";

    {
        // Another process that merely reads the file is enough for a refusal. The braces end this
        // child before the next one starts, so each refusal has a single cause.
        test::HoldingChild reader([&] { (void)!::open(path.c_str(), O_RDONLY); });
        EXPECT_EQ(wipeError(path), busy);
    }
    {
        test::HoldingChild locker([&] { ::flock(::open(path.c_str(), O_RDONLY), LOCK_EX); });
        EXPECT_EQ(wipeError(path), busy);
    }
    EXPECT_EQ(readFile(path), "content");
}

TEST(Wipe, NoOtherOpenSucceedsWhileTheWipeHoldsTheFile)
{
    SeamGuard guard;
    TempDir dir;
    const std::string path = dir / "file.txt";
    writeFile(path, pattern(5000, 'x'));

    // Neither 0 nor an error number, so a hook that never ran cannot pass for a result.
    int otherProgram = -1;
    TestWipeSeams().afterPass = [&](int pass, platform::FileStream&) {
        if (pass == 0) {
            otherProgram = test::runInChild([&] {
                // O_NONBLOCK makes the open fail at once. Without it the child would wait for the
                // wipe to let go of the file, while the wipe waits in this hook for the child, and
                // neither would go on.
                const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK);
                return fd < 0 ? errno : 0;
            });
        }
    };
    WipeFile(path);
    EXPECT_EQ(otherProgram, EWOULDBLOCK);
    EXPECT_FALSE(exists(path));
}

// A file-size limit makes the first pass fail part-way: an error, and the file is not deleted.
TEST(Wipe, AFailedWriteIsAnErrorAndTheFileStays)
{
    TempDir dir;
    const std::string path = dir / "limited.txt";
    writeFile(path, pattern(5000, 'q'));

    // The limit and the ignored signal apply to a whole process, so they are set in a child.
    // SIGXFSZ would by default kill it at the limit; ignored, it lets the write return an error
    // that WipeFile can report.
    const int status = test::runInChild([&] {
        ::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{100, 100};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        return wipeError(path) == "Cannot write file \"" + path + "\". File too large" ? 0 : 1;
    });
    EXPECT_EQ(status, 0);
    EXPECT_TRUE(exists(path));
    // The failed pass has overwritten bytes in place but must not have cut the file to the limit
    // of 100.
    EXPECT_EQ(fs::file_size(path), 5000u);
}

TEST(RemoveDirectoryTree, RemovesEverythingBelowAndTheDirectory)
{
    TempDir dir;
    const std::string root = dir / "tree";
    for (const char* name : {"a.txt", "noext", ".hidden", "sub.dir/b.doc", "sub.dir/deeper/c", "sub.dir/deeper/.x"}) {
        writeFile(root + "/" + name, name);
    }
    // A pipe has to go as a directory entry; opening it for its content could block.
    ASSERT_EQ(::mkfifo((root + "/sub.dir/pipe").c_str(), 0600), 0);
    RemoveDirectoryTree(root);
    EXPECT_FALSE(exists(root));

    RemoveDirectoryTree(dir / "missing"); // nothing to do, nothing reported
}

TEST(RemoveDirectoryTree, WhatCannotBeDeletedStaysWithTheDirectoriesAboveIt)
{
    TempDir dir;
    const std::string root = dir / "tree";
    writeFile(root + "/keep/deep/stuck.txt", "stuck");
    writeFile(root + "/keep/deep/other.txt", "other");
    writeFile(root + "/gone/x.txt", "x");
    writeFile(root + "/y", "y");
    // Deletion fails in a directory without write permission, or, for root, for an immutable file.
    const std::string stuck = root + "/keep/deep/stuck.txt";
    const bool root_user = ::geteuid() == 0;
    // True when the preparation failed. Root is not bound by directory permissions, so for root
    // the file itself is made immutable; for others the folder loses its write permission.
    if (root_user ? !test::setImmutable(stuck, true) : ::chmod((root + "/keep/deep").c_str(), 0555) != 0) {
        GTEST_SKIP() << "cannot make a file undeletable here";
    }

    RemoveDirectoryTree(root);

    EXPECT_TRUE(exists(stuck));
    // Deletion goes on past the failure: what lies outside the path to the stuck file is gone.
    EXPECT_FALSE(exists(root + "/gone"));
    EXPECT_FALSE(exists(root + "/y"));
    // The two preparations differ here: a folder without write permission keeps both of its files,
    // an immutable file keeps only itself.
    EXPECT_EQ(exists(root + "/keep/deep/other.txt"), !root_user);
    if (root_user) {
        // The flag has to be cleared again, or even root could not remove the temporary folder.
        test::setImmutable(stuck, false);
    }
}
