#include "platform/Error.h"
#include "platform/FileOpen.h"
#include "platform/Paths.h"
#include "support/ErrorText.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <random>
#include <set>
#include <thread>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace veltrim;
using namespace veltrim::platform;
using test::readFile;
using test::TempDir;
using test::writeFile;
namespace fs = std::filesystem;

using test::errorText;

namespace {

FileIdentity identityOf(const FileStream& file)
{
    return *IdentityOf(file);
}

// The names in a folder that outputs are written under before they take their place.
std::vector<std::string> temporariesIn(const std::string& folder)
{
    std::vector<std::string> found;
    for (const auto& entry : fs::directory_iterator(folder)) {
        if (entry.path().filename().string().starts_with(".veltrim-")) {
            found.push_back(entry.path().filename().string());
        }
    }
    return found;
}

// A child process that replaces the existing files of `folder` on two threads without end, dropping
// each replacement before it is complete, so that it is always making or removing a temporary.
// Returns once both threads are at work.
pid_t startReplacingOnTwoThreads(const std::string& folder)
{
    int ready[2];
    if (::pipe(ready) != 0) {
        return -1;
    }
    const pid_t pid = ::fork();
    if (pid != 0) {
        ::close(ready[1]);
        char bytes[2];
        (void)!::read(ready[0], bytes, 1);
        (void)!::read(ready[0], bytes + 1, 1);
        ::close(ready[0]);
        return pid;
    }
    PrepareProcessForFileWork();
    FileStream input = OpenInputFile(folder + "/in");
    const FileIdentity identity = identityOf(input);
    const auto replace = [&](int self) {
        const std::string destination = folder + "/out" + std::to_string(self);
        for (bool first = true;; first = false) {
            AtomicOutput output(destination, identity);
            if (first) {
                (void)!::write(ready[1], "+", 1);
            }
            (void)output.stream().Write("partial", 7);
        }
    };
    std::thread other(replace, 1);
    replace(0);
    ::_exit(0);
}

} // namespace

// Whichever thread a signal that ends the process reaches, it removes the temporaries of both; one
// that the other thread is making at that moment is made before the removal, or not at all.
TEST(FileOpen, ASignalLeavesNoTemporaryOfAnyThread)
{
    TempDir dir;
    writeFile(dir / "in", "input");
    writeFile(dir / "out0", "older");
    writeFile(dir / "out1", "older");
    std::mt19937 random{std::random_device{}()};
    for (int run = 0; run < 300; ++run) {
        const pid_t pid = startReplacingOnTwoThreads(dir.path().string());
        ASSERT_GT(pid, 0);
        std::this_thread::sleep_for(std::chrono::microseconds(random() % 2000));
        ::kill(pid, SIGTERM);
        int status = 0;
        ::waitpid(pid, &status, 0);
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << status;
        ASSERT_EQ(temporariesIn(dir.path().string()), std::vector<std::string>{}) << "run " << run;
    }
    EXPECT_EQ(readFile(dir / "out0"), "older");
}

namespace {

} // namespace

// Creating the output under any name of the open input fails before anything is truncated.
TEST(FileOpen, AnOutputThatIsTheInputIsRefused)
{
    TempDir dir;
    const std::string input = dir / "a";
    writeFile(input, "precious bytes");
    fs::create_hard_link(input, dir.path() / "hard");
    fs::create_symlink(input, dir.path() / "soft");
    fs::create_directory(dir.path() / "sub");

    FileStream source = OpenInputFile(input);
    for (const std::string name : {"a", "hard", "soft", "sub/../a", "./a"}) {
        SCOPED_TRACE(name);
        const std::string output = dir / name;
        EXPECT_EQ(errorText([&] { AtomicOutput out(output, identityOf(source)); }),
                  "Cannot create file \"" + AbsolutePath(output) + "\". Device or resource busy");
    }
    EXPECT_EQ(readFile(input), "precious bytes");
}

TEST(FileOpen, OutputsAreCreatedOrReplaced)
{
    TempDir dir;
    writeFile(dir / "in", "new");
    writeFile(dir / "existing", "a much longer old content");
    ::chmod((dir / "in").c_str(), 0600);

    FileStream source = OpenInputFile(dir / "in");
    {
        AtomicOutput replaced(dir / "existing", identityOf(source));
        EXPECT_EQ(replaced.stream().Size(), 0);
        EXPECT_EQ(replaced.stream().Write("xyz", 3), 3);
        EXPECT_EQ(readFile(dir / "existing"), "a much longer old content"); // until it is complete
        replaced.Commit();
    }
    EXPECT_EQ(readFile(dir / "existing"), "xyz");

    // A private file being replaced is never readable by others, not even while its replacement is
    // being written.
    writeFile(dir / "public", "readable by all");
    ::chmod((dir / "public").c_str(), 0644);
    ::chmod((dir / "existing").c_str(), 0600);
    FileStream open = OpenInputFile(dir / "public");
    {
        AtomicOutput replacing(dir / "existing", identityOf(open));
        struct stat temporary {};
        ASSERT_EQ(::fstat(replacing.stream().descriptor(), &temporary), 0);
        EXPECT_EQ(temporary.st_mode & 0077, 0u);
    }

    AtomicOutput(dir / "fresh", identityOf(source)).Commit();
    struct stat status {};
    ASSERT_EQ(::stat((dir / "fresh").c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0600u); // a private file does not become readable by others
}

TEST(FileOpen, FilesAreNotShared)
{
    TempDir dir;
    writeFile(dir / "in", "x");
    writeFile(dir / "out", "old");
    FileStream first = OpenInputFile(dir / "in");
    const std::string busy = ". Device or resource busy";
    EXPECT_EQ(errorText([&] { OpenInputFile(dir / "in"); }), "Cannot open file \"" + (dir / "in") + "\"" + busy);

    AtomicOutput output(dir / "out", identityOf(first));
    writeFile(dir / "other", "y");
    FileStream second = OpenInputFile(dir / "other");
    EXPECT_EQ(errorText([&] { AtomicOutput again(dir / "out", identityOf(second)); }),
              "Cannot create file \"" + (dir / "out") + "\"" + busy);
}

TEST(FileOpen, OnlyRegularFilesAreOpened)
{
    TempDir dir;
    fs::create_directory(dir.path() / "folder");
    ASSERT_EQ(::mkfifo((dir / "pipe").c_str(), 0600), 0);
    writeFile(dir / "in", "x");
    // clang-format off
    const std::pair<std::string, std::string> cases[] = {
        {"folder",  "Is a directory"},
        {"pipe",    "Invalid argument"},   // and no wait for a writer
        {"missing", "No such file or directory"},
    };
    // clang-format on
    for (const auto& [name, reason] : cases) {
        EXPECT_EQ(errorText([&] { OpenInputFile(dir / name); }),
                  "Cannot open file \"" + (dir / name) + "\". " + reason);
    }
    FileStream source = OpenInputFile(dir / "in");
    EXPECT_EQ(errorText([&] { AtomicOutput out(dir / "folder", identityOf(source)); }),
              "Cannot create file \"" + (dir / "folder") + "\". Is a directory");
    EXPECT_EQ(errorText([&] { AtomicOutput out(dir / "pipe", identityOf(source)); }),
              "Cannot create file \"" + (dir / "pipe") + "\". Invalid argument");
}

// An output that is dropped before it is complete leaves the folder as it was; one whose name is a
// link replaces the link, never what it points to.
TEST(FileOpen, OutputsTakeTheirPlaceOnlyWhenCommitted)
{
    TempDir dir;
    writeFile(dir / "in", "new content");
    writeFile(dir / "existing", "old content");
    writeFile(dir / "target", "linked file");
    fs::create_symlink(dir / "target", dir.path() / "link");
    fs::create_symlink(dir / "nowhere", dir.path() / "dangling");
    const auto listing = [&] {
        std::set<std::string> names;
        for (const auto& entry : fs::directory_iterator(dir.path())) {
            names.insert(entry.path().filename().string());
        }
        return names;
    };
    const std::set<std::string> before = listing();
    FileStream source = OpenInputFile(dir / "in");

    for (const char* name : {"existing", "fresh", "link", "dangling"}) {
        SCOPED_TRACE(name);
        AtomicOutput dropped(dir / name, identityOf(source));
        EXPECT_EQ(dropped.stream().Write("partial", 7), 7);
    }
    EXPECT_EQ(listing(), before);
    EXPECT_EQ(readFile(dir / "existing"), "old content");

    for (const char* name : {"link", "dangling"}) {
        SCOPED_TRACE(name);
        AtomicOutput output(dir / name, identityOf(source));
        EXPECT_EQ(output.stream().Write("written", 7), 7);
        output.Commit();
        EXPECT_FALSE(fs::is_symlink(dir.path() / name));
        EXPECT_EQ(readFile(dir / name), "written");
    }
    EXPECT_EQ(readFile(dir / "target"), "linked file");
    EXPECT_FALSE(fs::exists(dir.path() / "nowhere"));
}
