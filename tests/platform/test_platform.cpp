/*
 * Checks path handling, the wording of file errors and the transfer rules of streams against fixed
 * expected values. Most path cases pass their base explicitly, so only the few that ask for the
 * current directory depend on where the tests run. The descriptor stream works on a real temporary
 * file, while the in-memory one can be made to accept too few bytes. Each test builds its own
 * data, so their order does not matter.
 */
#include "platform/Error.h"
#include "platform/FileStream.h"
#include "platform/Paths.h"
#include "support/MemoryStream.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>

using namespace veltrim;
using namespace veltrim::platform;

// Surplus parent steps stop at the root: ../../../x from /home/u climbs two levels and gives /x. A
// final slash is kept, but a final dot goes together with its slash.
TEST(Paths, AbsolutePathIsLexical)
{
    // clang-format off
    const struct { const char* path; const char* base; const char* expected; } cases[] = {
        {"a.txt",             "/home/u",  "/home/u/a.txt"},
        {"./a/../b.txt",      "/home/u",  "/home/u/b.txt"},
        {"../../../x",        "/home/u",  "/x"},
        {"/a//b///c",         "/ignored", "/a/b/c"},
        {"/a/b/",             "/",        "/a/b/"},
        {"/a/b/.",            "/",        "/a/b"},
        {"",                  "/home/u",  "/home/u"},
        {"/",                 "/",        "/"},
        {"name with blank ",  "/d",       "/d/name with blank "},
        {"/a/../b",           "/",        "/b"},
        {"/a/..",             "/",        "/"},
        {"/a/.",              "/",        "/a"},
        {"//a",               "/",        "/a"},
        {"/a/..b/.c/...",     "/",        "/a/..b/.c/..."},
    };
    // clang-format on
    for (const auto& c : cases) {
        EXPECT_EQ(AbsolutePath(c.path, c.base), c.expected) << c.path;
    }
    // At the root, joining with a slash would give //x, hence the separate case.
    EXPECT_EQ(AbsolutePath("x"), CurrentDirectory() == "/" ? "/x" : CurrentDirectory() + "/x");
}

TEST(Paths, DirectoryPartAndSeparator)
{
    EXPECT_EQ(DirectoryPart("/opt/veltrim/veltrim"), "/opt/veltrim/");
    EXPECT_EQ(DirectoryPart("veltrim"), "");
    EXPECT_EQ(IncludeTrailingSeparator("/a"), "/a/");
    EXPECT_EQ(IncludeTrailingSeparator("/a/"), "/a/");
    EXPECT_EQ(RunningProgramPath().front(), '/');
}

TEST(Errors, FileErrorsNameTheAbsolutePathAndTheReason)
{
    // Emptied at the root because the expected text brings its own slash.
    const std::string cwd = CurrentDirectory() == "/" ? "" : CurrentDirectory();
    EXPECT_STREQ(Error::cannotOpen("missing.txt", ENOENT).what(),
                 ("Cannot open file \"" + cwd + "/missing.txt\". No such file or directory").c_str());
    EXPECT_STREQ(Error::cannotCreate("/ro/out", EACCES).what(), "Cannot create file \"/ro/out\". Permission denied");
}

TEST(FileStream, ReadsWritesSeeksAndMeasures)
{
    char name[] = "/tmp/veltrim-stream-XXXXXX";
    const int fd = mkstemp(name);
    ASSERT_GE(fd, 0);
    FileStream stream(fd);
    EXPECT_EQ(stream.Write("hello world", 11), 11);
    EXPECT_EQ(stream.Size(), 11);
    // Of the 11 bytes, 5 remain after position 6, so asking for 16 gives a short read, and the
    // next one gives 0 at the end.
    EXPECT_EQ(stream.Seek(6), 6);
    char buffer[16] = {};
    EXPECT_EQ(stream.Read(buffer, 16), 5);
    EXPECT_STREQ(buffer, "world");
    EXPECT_EQ(stream.Read(buffer, 16), 0);
    EXPECT_TRUE(stream.close());
    // A closed stream transfers nothing and reports 0 instead of throwing.
    EXPECT_EQ(stream.Read(buffer, 1), 0);
    EXPECT_EQ(stream.Write("x", 1), 0);
    std::remove(name);
}

TEST(Stream, CopyFromFailsOnAShortTransfer)
{
    test::MemoryStream source(std::vector<std::uint8_t>(100, 7));
    test::MemoryStream dest;
    dest.CopyFrom(source, 60);
    EXPECT_EQ(dest.bytes.size(), 60u);
    // After the first 60 of 100 bytes only 40 are left, one fewer than asked for.
    EXPECT_THROW(dest.CopyFrom(source, 41), StreamError);

    test::MemoryStream full;
    full.writeLimit = 10;
    // Rewound so that the source can supply all 50 bytes and the failure comes from the
    // destination's limit of 10.
    source.position = 0;
    EXPECT_THROW(full.CopyFrom(source, 50), StreamError);
    EXPECT_EQ(full.bytes.size(), 10u);
    EXPECT_THROW(full.CopyFrom(source, -1), StreamError);
}
