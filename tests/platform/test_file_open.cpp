#include "files/TreeRemoval.h"
#include "platform/Directory.h"
#include "platform/Error.h"
#include "platform/FileOpen.h"
#include "platform/Paths.h"
#include "platform/linux/Descriptor.h"
#include "support/ErrorText.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <grp.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <sys/xattr.h>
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
        struct stat temporary = {};
        ASSERT_EQ(::fstat(platform::DescriptorOf(replacing.stream()), &temporary), 0);
        EXPECT_EQ(temporary.st_mode & 0077, 0u);
    }

    AtomicOutput(dir / "fresh", identityOf(source)).Commit();
    struct stat status = {};
    ASSERT_EQ(::stat((dir / "fresh").c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0600u); // a private file does not become readable by others
}

// Some FAT drivers through FUSE put a file in place of another by moving the old one aside first: a
// destination found a moment before may be gone when it is opened, while another output under another
// spelling of its name, or another program, takes its place. It is then absent, not a failure.
TEST(FileOpen, ADestinationGoneWhenOpenedIsTakenAsAbsent)
{
#ifndef VELTRIM_ALTERING_FS
    GTEST_SKIP() << "built without FUSE";
#else
    TempDir dir;
    writeFile(dir / "in", "new");
    writeFile(dir / "backing/existing", "old");
    fs::create_directories(dir / "storage");
    if (::access("/dev/fuse", R_OK | W_OK) != 0 || std::system("command -v fusermount3 >/dev/null 2>&1") != 0) {
        GTEST_SKIP() << "no /dev/fuse or no fusermount3 here";
    }
    // It returns once the file system is mounted.
    const std::string mount = std::string(VELTRIM_ALTERING_FS) + " --gone-on-open '" + dir / "backing" + "' '"
                              + dir / "storage" + "' 2>/dev/null";
    if (std::system(mount.c_str()) != 0) {
        GTEST_SKIP() << "no FUSE file system can be mounted here";
    }
    const std::string destination = dir / "storage/existing";
    EXPECT_TRUE(StatusAt(destination)); // found, as the output finds it before it opens it
    {
        FileStream source = OpenInputFile(dir / "in");
        std::optional<AtomicOutput> output;
        EXPECT_EQ(errorText([&] { output.emplace(destination, identityOf(source)); }), "no error");
        if (output) {
            EXPECT_EQ(output->stream().Write("new", 3), 3);
            EXPECT_EQ(errorText([&] { output->Commit(); }), "no error");
        }
    }
    EXPECT_EQ(readFile(destination), "new");
    EXPECT_EQ(std::system(("fusermount3 -u '" + dir / "storage" + "'").c_str()), 0);
    EXPECT_EQ(readFile(dir / "backing/existing"), "new");
    EXPECT_EQ(temporariesIn(dir / "backing"), std::vector<std::string>{});
#endif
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

namespace {

// An access list as the kernel keeps it in system.posix_acl_access: a version, then for each entry
// a tag, the permissions and a user or group id.
struct AclEntry {
    std::uint16_t tag;
    std::uint16_t permissions;
    std::uint32_t id;
};
constexpr std::uint16_t kOwner = 0x01, kNamedUser = 0x02, kOwningGroup = 0x04, kMask = 0x10, kOthers = 0x20;
constexpr std::uint32_t kNoId = 0xffffffff;

std::string accessList(std::initializer_list<AclEntry> entries)
{
    std::string bytes;
    const auto put = [&](auto value) { bytes.append(reinterpret_cast<const char*>(&value), sizeof value); };
    put(std::uint32_t{2});
    for (const AclEntry& entry : entries) {
        put(entry.tag);
        put(entry.permissions);
        put(entry.id);
    }
    return bytes;
}

std::optional<std::string> attribute(const std::string& path, const char* name)
{
    char value[1024];
    const ssize_t size = ::getxattr(path.c_str(), name, value, sizeof value);
    return size < 0 ? std::nullopt : std::optional(std::string(value, static_cast<std::size_t>(size)));
}

bool setAttribute(const std::string& path, const char* name, const std::string& value)
{
    return ::setxattr(path.c_str(), name, value.data(), value.size(), 0) == 0;
}

// Runs `work` in a child process after `setup`; true when it returned without throwing.
bool inChild(const std::function<void()>& setup, const std::function<void()>& work)
{
    const pid_t pid = ::fork();
    if (pid == 0) {
        setup();
        try {
            work();
        } catch (...) {
            ::_exit(1);
        }
        ::_exit(0);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// No extended attribute can be set: a file system or a security module that refuses them.
void refuseAttributes()
{
    // clang-format off
    sock_filter filter[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_fsetxattr, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | EOPNOTSUPP),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    };
    // clang-format on
    const sock_fprog program{static_cast<unsigned short>(std::size(filter)), filter};
    if (::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 || ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) != 0) {
        ::_exit(126);
    }
}

// An ordinary user, who cannot give a file to another owner or to a group it is not in.
constexpr uid_t kNobody = 65534;
void becomeNobody()
{
    if (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0) {
        ::_exit(126);
    }
}

} // namespace

// A replacement keeps the replaced file's access list and extended attributes, and is never more
// readable than the file it replaces: not when the list cannot come along (the mask in the group bits
// would grant the owning group what only one user had), not when the folder would give it a default
// list, not when the replaced file's group cannot be given to it.
TEST(FileOpen, AReplacementIsReadByNoMoreThanTheReplacedFile)
{
    TempDir dir;
    writeFile(dir / "in", "new content");
    ::chmod((dir / "in").c_str(), 0666);
    // Private, but one more user may read it: the mode shows the list's mask in the group bits, 0640.
    const std::string oneMoreReader = accessList({{kOwner, 6, kNoId},
                                                  {kNamedUser, 4, kNobody},
                                                  {kOwningGroup, 0, kNoId},
                                                  {kMask, 4, kNoId},
                                                  {kOthers, 0, kNoId}});
    writeFile(dir / "probe", "");
    if (!setAttribute(dir / "probe", "system.posix_acl_access", oneMoreReader)) {
        GTEST_SKIP() << "no access lists on " << dir.path() << ": " << std::strerror(errno);
    }
    const bool root = ::geteuid() == 0;

    enum class Replacer { Root, RefusingAttributes, Nobody };
    struct Case {
        const char* what;
        bool accessList; // the replaced file has one, and an attribute of its own
        bool folderDefault; // the folder gives new files the same list
        mode_t mode; // the replaced file's mode, where it has no list
        Replacer replacer;
        mode_t expected;
    };
    const Case cases[] = {
        {"an access list and an attribute", true, false, 0, Replacer::Root, 0640},
        {"no access list, in a folder that gives one", false, true, 0600, Replacer::Root, 0600},
        {"an access list that cannot be set", true, false, 0, Replacer::RefusingAttributes, 0600},
        {"a group that cannot be given", false, false, 0666, Replacer::Nobody, 0606},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.replacer == Replacer::Nobody && !root) {
            continue; // only root can start a process of another user
        }
        TempDir folder;
        ::chmod(folder.path().c_str(), 0777);
        const std::string out = folder / "out";
        writeFile(out, "older");
        if (c.accessList) {
            ASSERT_TRUE(setAttribute(out, "system.posix_acl_access", oneMoreReader));
            ASSERT_TRUE(setAttribute(out, "user.origin", "kept"));
        } else {
            ::chmod(out.c_str(), c.mode);
        }
        if (c.folderDefault) {
            ASSERT_TRUE(setAttribute(folder.path().string(), "system.posix_acl_default", oneMoreReader));
        }
        struct stat before = {};
        ASSERT_EQ(::stat(out.c_str(), &before), 0);
        const std::optional<std::string> list = attribute(out, "system.posix_acl_access");

        const auto setup = c.replacer == Replacer::Nobody               ? becomeNobody
                           : c.replacer == Replacer::RefusingAttributes ? refuseAttributes
                                                                        : [] {};
        const bool replaced = inChild(setup, [&] {
            FileStream input = OpenInputFile(dir / "in");
            AtomicOutput output(out, identityOf(input));
            output.stream().Write("new", 3);
            output.Commit();
        });
        ASSERT_TRUE(replaced);
        EXPECT_EQ(readFile(out), "new");
        struct stat after = {};
        ASSERT_EQ(::stat(out.c_str(), &after), 0);
        EXPECT_EQ(after.st_mode & 07777, c.expected) << std::oct << (before.st_mode & 07777);
        const bool copied = c.replacer != Replacer::RefusingAttributes;
        EXPECT_EQ(attribute(out, "system.posix_acl_access"), copied ? list : std::nullopt);
        EXPECT_EQ(attribute(out, "user.origin"),
                  c.accessList && copied ? std::optional<std::string>("kept") : std::nullopt);
    }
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
