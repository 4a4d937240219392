// Faults met by the real veltrim-cli: links, full disks, interruptions, files that change, and what
// an ordinary user cannot list, delete or remove. None may lose data or end in a false success.
#include "files/Collection.h"
#include "files/LinkRefusal.h"
#include "files/Wipe.h"
#include "platform/Error.h"
#include "platform/GuardedFolders.h"
#include "support/CliRun.h"
#include "support/ErrorText.h"
#include "support/FileHelpers.h"
#include "support/PrivateRoot.h"
#include "support/ScratchMount.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstddef>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <optional>
#include <stdexcept>
#include <thread>

#include <fcntl.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace veltrim;
using test::CliRun;
using test::exists;
using test::readFile;
using test::runCli;
using test::TempDir;
using test::writeFile;
namespace fs = std::filesystem;

namespace {

constexpr uid_t kNobody = 65534;

CliRun withPassword(const std::vector<std::string>& args, const test::Input& more = {})
{
    test::Input input = more;
    input.fd3 = "password\n";
    std::vector<std::string> all{args[0], "--password-fd", "3"};
    all.insert(all.end(), args.begin() + 1, args.end());
    return runCli(all, input);
}

bool contains(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

// The names in a folder that the program would have left behind as temporaries.
std::vector<std::string> temporariesIn(const std::string& folder)
{
    std::vector<std::string> found;
    for (const auto& entry : fs::directory_iterator(folder)) {
        if (entry.path().filename().string().starts_with(".veltrim-")) {
            found.push_back(entry.path().string());
        }
    }
    return found;
}

// Waits, for at most half a minute, until the program has started writing into `folder`.
void waitForATemporaryIn(const std::string& folder)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (temporariesIn(folder).empty() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
}

// Starts veltrim-cli with its arguments and "password" on descriptor 3, standard error going to
// `errors`, and returns at once with its process.
pid_t startWithPassword(const std::vector<std::string>& args, const std::string& errors = "/dev/null")
{
    int fd3[2];
    if (::pipe(fd3) != 0) {
        throw std::runtime_error("no pipe");
    }
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(fd3[0], 3);
        ::freopen(errors.c_str(), "w", stderr);
        const rlimit noCore{0, 0}; // the signals that dump a core end it here without one
        ::setrlimit(RLIMIT_CORE, &noCore);
        // A sanitizer's own handlers would take the signals of a crash before the program's.
        const char* sanitizer = std::getenv("ASAN_OPTIONS");
        const std::string options = (sanitizer != nullptr ? std::string(sanitizer) + ":" : std::string())
                                    + "handle_segv=0:handle_sigbus=0:handle_sigfpe=0:handle_sigill=0:handle_abort=0";
        ::setenv("ASAN_OPTIONS", options.c_str(), 1);
        std::vector<std::string> all{args[0], "--password-fd", "3"};
        all.insert(all.end(), args.begin() + 1, args.end());
        test::execCli(all);
    }
    ::close(fd3[0]);
    test::writeAll(fd3[1], "password\n");
    ::close(fd3[1]);
    return pid;
}

std::string bytes(std::size_t size, char seed)
{
    std::string s(size, '\0');
    for (std::size_t i = 0; i < size; ++i) {
        s[i] = static_cast<char>(seed + i * 13 + (i >> 9));
    }
    return s;
}

// Runs the program as an ordinary user, for whom permissions count (root ignores them).
test::Input asOrdinaryUser()
{
    return {.childSetup =
                [] {
                    if (::geteuid() == 0 && (::setgid(kNobody) != 0 || ::setuid(kNobody) != 0)) {
                        ::_exit(126);
                    }
                },
            .program = ::geteuid() == 0 ? test::CliForOtherUsers() : std::string()};
}

// Hands a tree to the ordinary user.
void giveAway(const TempDir& dir)
{
    if (::geteuid() != 0) {
        return;
    }
    ::chmod(dir.path().c_str(), 0755);
    for (const auto& entry : fs::recursive_directory_iterator(dir.path())) {
        ::lchown(entry.path().c_str(), kNobody, kNobody);
    }
}

// Why a FUSE file system of the tests' own cannot be mounted here, if it cannot (a chroot, a container).
std::optional<std::string> withoutFuse()
{
    if (::access("/dev/fuse", R_OK | W_OK) != 0) {
        return "no /dev/fuse here";
    }
    if (std::system("command -v fusermount3 >/dev/null 2>&1") != 0) {
        return "no fusermount3 here";
    }
    return std::nullopt;
}

// The program's own folder, which a private root must reach too.
std::string programFolder()
{
    return fs::path(VELTRIM_CLI).parent_path().string();
}

// Whether any file below `folder` has a name ending in ".ciphered".
bool anyEncryptedBelow(const std::string& folder)
{
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        if (entry.path().extension() == ".ciphered") {
            return true;
        }
    }
    return false;
}

// Makes folders named `component` one in another below `dir`, 25 deep, further than the longest path
// the system takes (5,025 bytes of names), and returns the deepest one open, or -1.
int deepFolderIn(const TempDir& dir, const std::string& component)
{
    int folder = ::open(dir.path().c_str(), O_RDONLY | O_DIRECTORY);
    for (int depth = 0; depth < 25 && folder >= 0; ++depth) {
        const int next = ::mkdirat(folder, component.c_str(), 0700) == 0
                             ? ::openat(folder, component.c_str(), O_RDONLY | O_DIRECTORY)
                             : -1;
        ::close(folder);
        folder = next;
    }
    return folder;
}

} // namespace

// A path given as a link is refused with nothing touched, whatever the command.
TEST(Safety, LinksGivenAsPathsAreRefused)
{
    TempDir dir;
    writeFile(dir / "real/inside.txt", "inside");
    writeFile(dir / "file.txt", "file");
    writeFile(dir / "file.txt.ciphered", "encrypted");
    fs::create_directory_symlink(dir / "real", dir.path() / "dirlink");
    fs::create_symlink(dir / "file.txt", dir.path() / "filelink");
    fs::create_symlink(dir / "file.txt.ciphered", dir.path() / "link.ciphered");
    // clang-format off
    const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
        {{"wipe", dir / "dirlink"},                  dir / "dirlink"},
        {{"wipe", dir / "dirlink/"},                 dir / "dirlink/"},
        {{"wipe", dir / "dirlink/."},                dir / "dirlink"},
        {{"wipe", dir / "filelink"},                 dir / "filelink"},
        {{"encrypt", "--wipe-source", dir / "filelink"}, dir / "filelink"},
        {{"encrypt", dir / "dirlink"},               dir / "dirlink"},
        {{"decrypt", dir / "link.ciphered"},         dir / "link.ciphered"},
    };
    // clang-format on
    for (const auto& [args, link] : cases) {
        SCOPED_TRACE(args[0] + " " + args.back());
        const CliRun run = args[0] == "wipe" ? runCli(args) : withPassword(args);
        EXPECT_EQ(run.status, 1) << run.err;
        EXPECT_TRUE(contains(run.err, "veltrim-cli: error: " + files::LinkRefusedText(link))) << run.err;
        EXPECT_EQ(readFile(dir / "real/inside.txt"), "inside");
        EXPECT_EQ(readFile(dir / "file.txt"), "file");
        EXPECT_EQ(readFile(dir / "file.txt.ciphered"), "encrypted");
        EXPECT_TRUE(fs::is_symlink(dir.path() / "dirlink"));
        EXPECT_FALSE(exists(dir / "filelink.ciphered"));
        EXPECT_FALSE(exists(dir / "real/inside.txt.ciphered"));
    }
}

// An output name that is a link is replaced as a name: its target is never written or created.
TEST(Safety, OutputLinksAreReplacedNotWrittenThrough)
{
    for (const bool dangling : {false, true}) {
        SCOPED_TRACE(dangling);
        TempDir dir;
        writeFile(dir / "a.txt", "plain text of a");
        writeFile(dir / "other.txt", "someone else's file");
        fs::create_symlink(dangling ? dir / "nowhere.txt" : dir / "other.txt", dir.path() / "a.txt.ciphered");

        const CliRun run = withPassword({"encrypt", dir / "a.txt"});
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_FALSE(fs::is_symlink(dir.path() / "a.txt.ciphered"));
        EXPECT_EQ(fs::file_size(dir.path() / "a.txt.ciphered"), 15u);
        EXPECT_EQ(readFile(dir / "other.txt"), "someone else's file");
        EXPECT_FALSE(exists(dir / "nowhere.txt"));
    }
}

// A copy that cannot be completed leaves an existing destination byte for byte and no partial file,
// and says why.
TEST(Safety, AFailedCopyLeavesTheOlderDestination)
{
    struct Case {
        const char* fault;
        int reason;
    };
    for (const Case c : {Case{"file-size limit", EFBIG}, Case{"full disk", ENOSPC}}) {
        SCOPED_TRACE(c.fault);
        TempDir dir;
        std::string folder = dir / "fs";
        fs::create_directory(folder);
        const bool fullDisk = c.reason == ENOSPC;
        if (fullDisk && ::mount("tmpfs", folder.c_str(), "tmpfs", 0, "size=256k") != 0) {
            std::cout << "no small tmpfs here (" << std::strerror(errno) << "), skipping the full disk\n";
            continue;
        }
        writeFile(folder + "/notes.ciphered", bytes(200 * 1024, 'c'));
        writeFile(folder + "/notes", "the older plain file");

        test::Input input;
        if (!fullDisk) {
            input.childSetup = [] {
                ::signal(SIGXFSZ, SIG_DFL); // the program itself makes the limit an error
                const rlimit limit{64 * 1024, 64 * 1024};
                ::setrlimit(RLIMIT_FSIZE, &limit);
            };
        }
        const CliRun run = withPassword({"decrypt", folder + "/notes.ciphered"}, input);
        EXPECT_EQ(run.status, 1) << run.err;
        EXPECT_TRUE(contains(run.err, "не расшифрован: не удалось прочитать его или записать \"" + folder + "/notes\". "
                                          + test::systemErrorText(c.reason)))
            << run.err;
        EXPECT_EQ(readFile(folder + "/notes"), "the older plain file");
        EXPECT_EQ(temporariesIn(folder), std::vector<std::string>{});
        if (fullDisk) {
            ::umount(folder.c_str());
        }
    }
}

// Killed half way by any signal sent from outside, or by one of a crash, the program removes its
// temporary; the older destination stays. SIGPIPE does not end it: a closed pipe fails the write to it
// instead.
TEST(Safety, AnInterruptedCopyLeavesNoPartialFile)
{
    // clang-format off
    const std::pair<int, bool> cases[] = {  // the signal, whether it ends the program
        {SIGINT, true}, {SIGTERM, true}, {SIGHUP, true}, {SIGQUIT, true}, {SIGUSR1, true},
        {SIGALRM, true}, {SIGXCPU, true}, {SIGRTMIN + 1, true}, {SIGPIPE, false},
        {SIGSEGV, true}, {SIGBUS, true}, {SIGABRT, true}, {SIGFPE, true}, {SIGILL, true}, {SIGTRAP, true},
        {SIGSYS, true},
    };
    // clang-format on
    TempDir dir;
    writeFile(dir / "big.ciphered", bytes(64 << 20, 'b'));
    for (const auto& [signal, ends] : cases) {
        SCOPED_TRACE(strsignal(signal));
        writeFile(dir / "big", "older");

        const pid_t pid = startWithPassword({"decrypt", dir / "big.ciphered"});
        waitForATemporaryIn(dir.path().string());
        ::kill(pid, signal);
        int status = 0;
        ::waitpid(pid, &status, 0);
        if (ends) {
            EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << status;
            EXPECT_TRUE(readFile(dir / "big") == "older");
        } else {
            EXPECT_TRUE(WIFEXITED(status)) << status; // and its copy complete
        }
        const std::vector<std::string> left = temporariesIn(dir.path().string());
        EXPECT_EQ(left, std::vector<std::string>{});
        for (const auto& temporary : left) {
            fs::remove(temporary); // so that the next signal is judged on its own
        }
    }
}

// Standard output or error gone (a reader that has quit, a closed descriptor, a full disk) stops
// neither the work nor the program: it finishes, and its status tells that something it had to say
// went unsaid. Nothing meant for them ends up in a file the program writes.
TEST(Safety, AnOutputThatIsGoneFailsTheCommandNotTheWork)
{
    const auto readByNobody = [](int fd) {
        return [fd] {
            int ends[2];
            if (::pipe(ends) == 0) {
                ::close(ends[0]);
                ::dup2(ends[1], fd);
                ::close(ends[1]);
            }
        };
    };
    const auto closed = [](int fd) { return [fd] { ::close(fd); }; };
    const auto full = [](int fd) {
        return [fd] {
            const int device = ::open("/dev/full", O_WRONLY);
            ::dup2(device, fd);
            ::close(device);
        };
    };
    struct Case {
        const char* what;
        std::function<void()> setup;
        bool help; // --help, which writes to standard output; otherwise an encryption, which does not
        int status;
    };
    const Case cases[] = {
        {"standard error read by nobody", readByNobody(2), false, 1},
        {"standard error closed", closed(2), false, 1},
        {"standard error on a full disk", full(2), false, 1},
        {"standard output read by nobody", readByNobody(1), true, 1},
        {"standard output closed", closed(1), true, 1},
        {"standard output on a full disk", full(1), true, 1},
        {"standard output closed, nothing to say", closed(1), false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        writeFile(dir / "notes", "secret notes");
        const CliRun run = c.help ? runCli({"--help"}, {.childSetup = c.setup})
                                  : withPassword({"encrypt", "--verbose", dir / "notes"}, {.childSetup = c.setup});
        EXPECT_EQ(run.status, c.status) << run.err;
        if (!c.help) {
            fs::remove(dir / "notes");
            const CliRun decrypted = withPassword({"decrypt", dir / "notes.ciphered"});
            EXPECT_EQ(decrypted.status, 0) << decrypted.err;
            EXPECT_EQ(readFile(dir / "notes"), "secret notes");
        }
    }
}

// The copies of a tree's files have no name until they are complete: a process killed outright, which
// can remove nothing, leaves neither a copy nor a temporary behind.
TEST(Safety, AKilledTreeCopyLeavesNothingBehind)
{
    TempDir dir;
    writeFile(dir / "tree/big.txt", bytes(64 << 20, 'k'));

    // The copy is open before the source's first read, which inotify tells: the program's own /proc
    // entries are closed to its user, and a wait for them would see nothing.
    const int watch = ::inotify_init1(IN_CLOEXEC);
    ASSERT_GE(::inotify_add_watch(watch, (dir / "tree/big.txt").c_str(), IN_ACCESS), 0);
    const pid_t pid = startWithPassword({"encrypt", dir / "tree"});
    const int process = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
    ASSERT_GE(process, 0);
    pollfd events[] = {{watch, POLLIN, 0}, {process, POLLIN, 0}};
    ASSERT_GT(::poll(events, std::size(events), -1), 0);
    const bool reading = (events[0].revents & POLLIN) != 0;
    ::kill(pid, SIGKILL);
    int status = 0;
    ::waitpid(pid, &status, 0);
    ::close(process);
    ::close(watch);
    EXPECT_TRUE(reading) << "the program ended before it read the file: " << status;
    if (reading && WIFEXITED(status) && WEXITSTATUS(status) == 0) {
        GTEST_SKIP() << "the program finished the whole copy before it could be stopped";
    }
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
    std::vector<std::string> left;
    for (const auto& entry : fs::directory_iterator(dir / "tree")) {
        left.push_back(entry.path().filename().string());
    }
    EXPECT_EQ(left, std::vector<std::string>{"big.txt"});
}

// A process that holds a password and plain text leaves no core, even where the user allows cores,
// and its memory is closed to the user's other processes (the owner of its /proc entries becomes
// root). A child that is not the program, under the same limits, shows whether this system dumps.
TEST(Safety, NoCoreDumpIsLeft)
{
    TempDir dir;
    fs::permissions(dir.path(), fs::perms::all);
    writeFile(dir / "file.txt", "plain");
    const bool asUser = ::geteuid() == 0;
    const std::string cli = asUser ? test::CliForOtherUsers() : std::string();
    const auto start = [&](bool program) {
        int fd3[2];
        if (::pipe(fd3) != 0) {
            throw std::runtime_error("no pipe");
        }
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::dup2(fd3[0], 3); // never written: the program waits for its password
            ::freopen("/dev/null", "w", stderr);
            (void)!::chdir(dir.path().c_str());
            const rlimit cores{RLIM_INFINITY, RLIM_INFINITY};
            ::setrlimit(RLIMIT_CORE, &cores);
            if (asUser && (::setgid(kNobody) != 0 || ::setuid(kNobody) != 0)) {
                ::_exit(126);
            }
            if (!program) {
                ::execl("/bin/sleep", "sleep", "30", static_cast<char*>(nullptr));
                ::_exit(127);
            }
            test::execCli({"encrypt", "--password-fd", "3", dir / "file.txt"}, {}, cli);
        }
        ::close(fd3[0]);
        return std::pair{pid, fd3[1]};
    };
    const auto limitsOf = [](pid_t pid) {
        std::ifstream file("/proc/" + std::to_string(pid) + "/limits");
        return std::string(std::istreambuf_iterator<char>(file), {});
    };
    const auto abortAndReap = [](pid_t pid, int fd) {
        ::kill(pid, SIGABRT);
        int status = 0;
        ::waitpid(pid, &status, 0);
        ::close(fd);
        return status;
    };

    const auto [pid, fd] = start(true);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!contains(limitsOf(pid), "Max core file size        0                    0")
           && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_TRUE(contains(limitsOf(pid), "Max core file size        0                    0")) << limitsOf(pid);
    struct stat entry = {};
    if (asUser && ::stat(("/proc/" + std::to_string(pid) + "/fd").c_str(), &entry) == 0) {
        EXPECT_EQ(entry.st_uid, 0u) << "still dumpable";
    }
    const int status = abortAndReap(pid, fd);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGABRT) << status;
    EXPECT_FALSE(WCOREDUMP(status));
    for (const auto& item : fs::directory_iterator(dir.path())) {
        EXPECT_FALSE(item.path().filename().string().starts_with("core")) << item.path();
    }

    const auto [other, otherFd] = start(false);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    const int control = abortAndReap(other, otherFd);
    std::cout << "this system " << (WCOREDUMP(control) ? "dumps" : "does not dump") << " a core here\n";
}

// A storage that returns other bytes than it stored (here the first byte of every encrypted copy,
// while the system's cache still holds what was written): each copy is read back from the storage
// before its source is destroyed, and a copy that reads back wrong keeps its source.
TEST(Safety, ASourceIsKeptWhenItsCopyReadsBackWrong)
{
#ifndef VELTRIM_ALTERING_FS
    GTEST_SKIP() << "built without FUSE";
#else
    TempDir dir;
    fs::create_directories(dir / "backing");
    fs::create_directories(dir / "storage");
    if (const auto missing = withoutFuse()) {
        GTEST_SKIP() << *missing;
    }
    const std::string mount =
        std::string(VELTRIM_ALTERING_FS) + " --alter '" + dir / "backing" + "' '" + dir / "storage" + "'";
    if (std::system((mount + " 2>/dev/null").c_str()) != 0) {
        GTEST_SKIP() << "no FUSE file system can be mounted here";
    }
    const std::string at = dir / "storage";
    writeFile(at + "/report.txt", bytes(3 << 20, 'r'));
    writeFile(at + "/tree/a.txt", "a small file");
    writeFile(at + "/tree/b.txt", "another one");

    const CliRun run = withPassword({"encrypt", "--wipe-source", at + "/report.txt", at + "/tree"});

    EXPECT_EQ(run.status, 1);
    for (const char* name : {"/report.txt", "/tree/a.txt", "/tree/b.txt"}) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(contains(run.err, "veltrim-cli: error: Файл \"" + at + name + "\" не уничтожен: его копию \"" + at
                                          + name + ".ciphered\" носитель вернул не такой, какой она была записана"))
            << run.err;
        EXPECT_TRUE(exists(at + name));
        EXPECT_TRUE(exists(at + name + ".ciphered"));
    }
    EXPECT_EQ(readFile(at + "/report.txt"), bytes(3 << 20, 'r'));
    EXPECT_EQ(readFile(at + "/tree/a.txt"), "a small file");
    (void)!std::system(("fusermount3 -u '" + at + "' 2>/dev/null").c_str());
#endif
}

// A storage that keeps a file's bytes only as of its last flush, as a drive behind a FUSE driver does
// at a power cut: each copy, and its folder, is flushed itself before its source is destroyed, so that
// a cut after the work leaves every file readable, as the original or as its copy.
TEST(Safety, EveryOriginalOutlivesAPowerCutAfterItsSourceWasDestroyed)
{
#ifndef VELTRIM_ALTERING_FS
    GTEST_SKIP() << "built without FUSE";
#else
    if (const auto missing = withoutFuse()) {
        GTEST_SKIP() << *missing;
    }
    TempDir dir;
    const std::string backing = dir / "backing";
    const std::string storage = dir / "storage";
    std::vector<std::pair<std::string, std::string>> originals;
    for (int i = 0; i < 5; ++i) {
        const std::string name = "tree/" + std::string(i % 2 ? "sub/" : "") + "file" + std::to_string(i) + ".txt";
        originals.emplace_back(name, bytes(5000 + 3 * i, static_cast<char>('a' + i)));
        writeFile(backing + "/" + name, originals.back().second); // durable before the storage is mounted
    }
    fs::create_directories(storage);
    const std::string mount =
        std::string(VELTRIM_ALTERING_FS) + " --lose-unflushed '" + backing + "' '" + storage + "'";
    if (std::system((mount + " 2>/dev/null").c_str()) != 0) {
        GTEST_SKIP() << "no FUSE file system can be mounted here";
    }
    const CliRun run = withPassword({"encrypt", "--wipe-source", storage + "/tree"});
    EXPECT_EQ(run.status, 0) << run.err;
    // The power goes: what was not flushed never reaches the backing folder.
    EXPECT_EQ(std::system(("fusermount3 -u '" + storage + "'").c_str()), 0);
    for (const auto& [name, content] : originals) {
        SCOPED_TRACE(name);
        const std::string plain = backing + "/" + name;
        if (exists(plain)) {
            EXPECT_EQ(readFile(plain), content);
        } else {
            ASSERT_TRUE(exists(plain + ".ciphered"));
            EXPECT_EQ(test::decryptedContent(plain + ".ciphered", "password"), content);
        }
    }
#endif
}

// Kernels before 6.10 let only a privileged process link a descriptor (AT_EMPTY_PATH); there a
// tree's copies are named through /proc. A seccomp filter refuses such links the way those kernels do.
TEST(Safety, TreeCopiesAreNamedWhereDescriptorsCannotBeLinked)
{
    TempDir dir;
    writeFile(dir / "tree/a.txt", "first file");
    writeFile(dir / "tree/sub/b.txt", "second file");
    test::Input refuseDescriptorLinks{.childSetup = [] {
        // clang-format off
        sock_filter filter[] = {
            BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
            BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_linkat, 0, 3),
            BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, args[4])),
            BPF_JUMP(BPF_JMP | BPF_JSET | BPF_K, AT_EMPTY_PATH, 0, 1),
            BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | ENOENT),
            BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        };
        // clang-format on
        const sock_fprog program{static_cast<unsigned short>(std::size(filter)), filter};
        if (::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0
            || ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) != 0) {
            ::_exit(126);
        }
    }};
    const CliRun encrypted = withPassword({"encrypt", dir / "tree"}, refuseDescriptorLinks);
    ASSERT_EQ(encrypted.status, 0) << encrypted.err;
    fs::remove(dir / "tree/a.txt");
    fs::remove(dir / "tree/sub/b.txt");
    const CliRun decrypted = withPassword({"decrypt", dir / "tree"}, refuseDescriptorLinks);
    ASSERT_EQ(decrypted.status, 0) << decrypted.err;
    EXPECT_EQ(readFile(dir / "tree/a.txt"), "first file");
    EXPECT_EQ(readFile(dir / "tree/sub/b.txt"), "second file");
}

// A source that grows while it is encrypted is neither copied in part nor destroyed.
TEST(Safety, ASourceThatChangesWhileReadIsKept)
{
    TempDir dir;
    const std::string source = dir / "growing.log";
    const std::string original = bytes(64 << 20, 'g');
    writeFile(source, original);

    const std::string err = dir / "err";
    const pid_t pid = startWithPassword({"encrypt", "--wipe-source", source}, err);
    waitForATemporaryIn(dir.path().string());
    {
        std::ofstream(source, std::ios::app) << "appended while encrypting";
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status;
    EXPECT_TRUE(contains(readFile(err), "\" не зашифрован: он изменился, пока его читали")) << readFile(err);
    EXPECT_EQ(fs::file_size(source), original.size() + 25);
    EXPECT_FALSE(exists(source + ".ciphered"));
    EXPECT_EQ(temporariesIn(dir.path().string()), std::vector<std::string>{});
}

// What an ordinary user cannot list, delete or remove is reported, the rest is done, and the exit
// status says so.
TEST(Safety, NothingIsSkippedSilently)
{
    struct Case {
        const char* name;
        std::function<void(const TempDir&)> prepare;
        std::vector<std::string> args;
        std::function<std::string(const TempDir&)> error;
        std::function<void(const TempDir&)> check;
    };
    // clang-format off
    const Case cases[] = {
        {"unlistable subfolder",
         [](const TempDir& d) { writeFile(d / "t/a.txt", "file a of t"); writeFile(d / "t/closed/b.txt", "b"); },
         {"wipe", "t"},
         [](const TempDir& d) { return "Не удалось прочитать каталог \"" + d / "t/closed" + "\". " + test::systemErrorText(EACCES); },
         [](const TempDir& d) { EXPECT_FALSE(exists(d / "t/a.txt")); EXPECT_TRUE(exists(d / "t")); }},
        {"unlistable subfolder, sources to wipe",
         [](const TempDir& d) { writeFile(d / "t/a.txt", "file a of t"); writeFile(d / "t/closed/b.txt", "b"); },
         {"encrypt", "--wipe-source", "t"},
         [](const TempDir& d) { return "Не удалось прочитать каталог \"" + d / "t/closed" + "\". " + test::systemErrorText(EACCES); },
         [](const TempDir& d) { EXPECT_TRUE(exists(d / "t/a.txt.ciphered")); EXPECT_FALSE(exists(d / "t/a.txt")); }},
        {"folder that can be listed but not searched",
         [](const TempDir& d) { writeFile(d / "t/a.txt", "file a of t"); writeFile(d / "t/closed/b.txt", "b"); },
         {"encrypt", "t"},
         [](const TempDir& d) { return "Cannot open file \"" + d / "t/closed/b.txt" + "\". " + test::systemErrorText(EACCES); },
         [](const TempDir& d) { EXPECT_TRUE(exists(d / "t/a.txt.ciphered")); }},
        {"file in a folder without write permission",
         [](const TempDir& d) { writeFile(d / "ro/secret.txt", "secret"); },
         {"wipe", "ro/secret.txt"},
         [](const TempDir& d) { return "Файл \"" + d / "ro/secret.txt" + "\" перезаписан, но не удалён. " + test::systemErrorText(EACCES); },
         [](const TempDir& d) { EXPECT_NE(readFile(d / "ro/secret.txt"), "secret"); }},
        {"sources in a folder without write permission",
         [](const TempDir& d) { writeFile(d / "ro/one.txt", "one"); },
         {"encrypt", "--wipe-source", "ro/one.txt"},
         [](const TempDir& d) { return "Cannot create file \"" + d / "ro/one.txt.ciphered" + "\". " + test::systemErrorText(EACCES); },
         [](const TempDir& d) { EXPECT_EQ(readFile(d / "ro/one.txt"), "one"); }},
        {"tree without write permission, encrypted",
         [](const TempDir& d) { writeFile(d / "ro/one.txt", "one"); },
         {"encrypt", "ro"},
         [](const TempDir& d) { return "Cannot create file \"" + d / "ro/one.txt.ciphered" + "\". " + test::systemErrorText(EACCES); },
         [](const TempDir& d) { EXPECT_EQ(readFile(d / "ro/one.txt"), "one"); EXPECT_FALSE(exists(d / "ro/one.txt.ciphered")); }},
        {"tree in a folder without write permission",
         [](const TempDir& d) { writeFile(d / "ro/tree/x.txt", "x"); },
         {"wipe", "ro/tree"},
         [](const TempDir& d) { return "Не удалось удалить \"" + d / "ro/tree" + "\". " + test::systemErrorText(EACCES); },
         [](const TempDir& d) { EXPECT_FALSE(exists(d / "ro/tree/x.txt")); EXPECT_TRUE(exists(d / "ro/tree")); }},
    };
    // clang-format on
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        c.prepare(dir);
        giveAway(dir);
        if (exists(dir / "t/closed")) {
            ::chmod((dir / "t/closed").c_str(), std::string(c.name).find("searched") != std::string::npos ? 0444 : 0);
        }
        if (exists(dir / "ro")) {
            ::chmod((dir / "ro").c_str(), 0555);
        }
        std::vector<std::string> args = c.args;
        args.back() = dir / args.back();
        const CliRun run = args[0] == "wipe" ? runCli(args, asOrdinaryUser()) : withPassword(args, asOrdinaryUser());
        EXPECT_EQ(run.status, 1) << run.err;
        EXPECT_TRUE(contains(run.err, "veltrim-cli: error: " + c.error(dir))) << run.err;
        EXPECT_TRUE(contains(run.err, "ошибок: ")) << run.err;
        c.check(dir);
    }
}

// With few descriptors left, each file of a wipe is destroyed, or left untouched with an error: what
// its deletion needs is taken before it is overwritten, so none is overwritten and then left.
TEST(Safety, AWipeShortOfDescriptorsOverwritesOnlyWhatItDeletes)
{
    bool allDestroyed = false;
    // The leak check at the end of a sanitized build's run needs descriptors of its own, which this
    // test takes away on purpose.
    const char* sanitizer = std::getenv("ASAN_OPTIONS");
    const std::string withoutLeakCheck = std::string(sanitizer != nullptr ? sanitizer : "") + ":detect_leaks=0";
    for (rlim_t limit = 4; limit <= 32; ++limit) {
        SCOPED_TRACE("descriptors: " + std::to_string(limit));
        TempDir dir;
        std::vector<std::string> args{"wipe"};
        for (const char* name : {"a.txt", "b.txt", "c.txt", "d.txt", "sub/e.txt", "sub/f.txt"}) {
            writeFile(dir / name, "secret");
            args.push_back(dir / name);
        }
        const CliRun run = runCli(args, {.childSetup =
                                             [limit] {
                                                 const rlimit few{limit, limit};
                                                 ::setrlimit(RLIMIT_NOFILE, &few);
                                             },
                                         .environment = {{"ASAN_OPTIONS", withoutLeakCheck}}});
        if (run.status == 127) {
            continue; // too few for the program to start
        }
        bool anyLeft = false;
        for (std::size_t i = 1; i < args.size(); ++i) {
            if (exists(args[i])) {
                anyLeft = true;
                EXPECT_EQ(readFile(args[i]), "secret") << args[i] << "\n" << run.err;
            }
        }
        EXPECT_EQ(run.status, anyLeft ? 1 : 0) << run.err;
        allDestroyed = allDestroyed || !anyLeft;
    }
    EXPECT_TRUE(allDestroyed); // the limits reach one that is enough
}

// A file deeper than the longest path the system takes is reported, and its tree stays.
TEST(Safety, PathsBeyondTheSystemLimitAreReported)
{
    TempDir dir;
    const std::string component(200, 'd');
    int folder = deepFolderIn(dir, component);
    ASSERT_GE(folder, 0);
    const int file = ::openat(folder, "deep.txt", O_WRONLY | O_CREAT, 0600);
    ASSERT_EQ(::write(file, "deep", 4), 4);
    ::close(file);

    const CliRun run = runCli({"wipe", dir / component});
    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_TRUE(contains(run.err, test::systemErrorText(ENAMETOOLONG))) << run.err;
    struct stat status = {};
    EXPECT_EQ(::fstatat(folder, "deep.txt", &status, 0), 0); // still there, with its tree
    ::close(folder);
    EXPECT_EQ(std::system(("rm -rf '" + dir / component + "'").c_str()), 0);
}

// In a current folder that was removed, a relative path has nothing to start from: it is refused with
// the reason and the way out, and never taken from the root, whatever the command. The program runs
// in a root of the test's own, where the root's files are the test's.
TEST(Safety, ARelativePathWithoutACurrentFolderIsRefused)
{
    TempDir dir;
    const std::string root = dir / "root";
    writeFile(root + "/victim.txt", "victim");
    writeFile(root + "/victim.txt.ciphered", "encrypted victim");
    writeFile(root + "/Documents/report.txt", "report");
    // clang-format off
    const std::pair<std::vector<std::string>, std::string> cases[] = {
        {{"wipe", "."},                                                ".",                   },
        {{"wipe", "victim.txt"},                                       "victim.txt"           },
        {{"encrypt", "--password-fd", "0", "."},                       "."                    },
        {{"encrypt", "--password-fd", "0", "--wipe-source", "Documents"}, "Documents"         },
        {{"decrypt", "--password-fd", "0", "victim.txt.ciphered"},     "victim.txt.ciphered"  },
    };
    // clang-format on
    for (const auto& [args, path] : cases) {
        SCOPED_TRACE(args.front() + " " + args.back());
        fs::create_directories(root + "/gone");
        const CliRun run = runCli(args, {.stdinText = "password\n", .childSetup = [&] {
                                             test::enterPrivateRoot(root, programFolder(), "/gone");
                                             ::rmdir("/gone");
                                         }});
        if (run.status == test::kNoPrivateRoot) {
            GTEST_SKIP() << "no mount namespace of the test's own here: " << run.err;
        }
        EXPECT_EQ(run.status, 1) << run.err;
        EXPECT_TRUE(contains(run.err, "veltrim-cli: error: Путь \"" + path
                                          + "\" не обработан: он указан от текущего каталога, а текущий каталог не "
                                            "найден ("
                                          + test::systemErrorText(ENOENT)
                                          + "). Укажите полный путь или перейдите в существующий каталог"))
            << run.err;
        EXPECT_EQ(readFile(root + "/victim.txt"), "victim");
        EXPECT_EQ(readFile(root + "/victim.txt.ciphered"), "encrypted victim");
        EXPECT_EQ(readFile(root + "/Documents/report.txt"), "report");
        fs::remove(root + "/victim.txt.ciphered");
        EXPECT_FALSE(anyEncryptedBelow(root));
        writeFile(root + "/victim.txt.ciphered", "encrypted victim");
    }
}

// Two names of one file within a tree whose sources are destroyed, or which is wiped: one file,
// overwritten once, both names gone, and no refusal of the second name as changed since it was read.
TEST(Safety, TwoNamesOfOneFileInATreeAreOneFile)
{
    for (const bool encrypt : {true, false}) {
        SCOPED_TRACE(encrypt ? "encrypt --wipe-source" : "wipe");
        TempDir dir;
        writeFile(dir / "tree/a.txt", "shared content");
        fs::create_directories(dir.path() / "tree/sub");
        fs::create_hard_link(dir / "tree/a.txt", dir / "tree/sub/b.txt");
        const CliRun run =
            encrypt ? withPassword({"encrypt", "--wipe-source", dir / "tree"}) : runCli({"wipe", dir / "tree"});
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_FALSE(exists(dir / "tree/a.txt") || exists(dir / "tree/sub/b.txt"));
        EXPECT_FALSE(contains(run.err, "error:")) << run.err;
        EXPECT_EQ(exists(dir / "tree/sub/b.txt.ciphered"), encrypt);
    }
}

// A lower layer's file renamed in an overlay's merged view is copied up, and the lower layer keeps its
// text under the old name: the wipe is no success, and the status says so.
TEST(Safety, AWipeOfALowerFileRenamedInAnOverlayFails)
{
    TempDir dir;
    writeFile(dir / "lower/secret.txt", "secret text");
    const test::ScratchMount overlay(dir / "merged", test::overlayOf(dir / "lower", dir / "upper", dir / "work"));
    if (!overlay.mounted()) {
        GTEST_SKIP() << "no overlay mount here";
    }
    fs::rename(overlay / "secret.txt", overlay / "renamed.txt");
    const CliRun run = runCli({"wipe", overlay / "renamed.txt"});
    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_TRUE(contains(run.err, "veltrim-cli: error: Файл \"" + overlay / "renamed.txt"
                                      + "\" не уничтожен: это копия файла из нижнего слоя"))
        << run.err;
    EXPECT_EQ(readFile(dir / "lower/secret.txt"), "secret text");
}

// The root folder, however it is named, is refused before anything is touched, by the wipe and by an
// encryption that would destroy its sources. Tried in a root of the test's own.
TEST(Safety, TheRootIsNeverDestroyed)
{
    TempDir dir;
    const std::string root = dir / "root";
    writeFile(root + "/victim.txt", "victim");
    writeFile(root + "/home/user/Documents/report.txt", "report");
    const std::string refusal =
        "veltrim-cli: error: " + files::GuardedFolderText("/", platform::GuardedFolder{{}, platform::Guard::Root, {}});
    // clang-format off
    const std::vector<std::string> cases[] = {
        {"wipe", "/"},
        {"wipe", "//"},
        {"wipe", "/."},
        {"wipe", "/home/.."},
        {"wipe", "--cross-mounts", "/"},
        {"encrypt", "--password-fd", "0", "--wipe-source", "/"},
    };
    // clang-format on
    for (const auto& args : cases) {
        SCOPED_TRACE(args.back());
        const CliRun run = runCli(
            args, {.stdinText = "password\n", .childSetup = [&] { test::enterPrivateRoot(root, programFolder()); }});
        if (run.status == test::kNoPrivateRoot) {
            GTEST_SKIP() << "no mount namespace of the test's own here: " << run.err;
        }
        EXPECT_EQ(run.status, 1) << run.err;
        EXPECT_TRUE(contains(run.err, refusal)) << run.err;
        EXPECT_EQ(readFile(root + "/victim.txt"), "victim");
        EXPECT_EQ(readFile(root + "/home/user/Documents/report.txt"), "report");
        EXPECT_FALSE(anyEncryptedBelow(root));
    }
}

// The home folder, as the environment names it, and the folders that hold it are refused before
// anything is touched; what lies within it is destroyed as anything else.
TEST(Safety, TheHomeFolderIsNeverDestroyedWhole)
{
    TempDir dir;
    const std::string home = dir / "users/me";
    writeFile(home + "/Documents/report.txt", "report");
    writeFile(home + "/old/notes.txt", "notes");
    const auto guarded = [&](const std::string& folder, platform::Guard guard) {
        return "veltrim-cli: error: " + files::GuardedFolderText(folder, platform::GuardedFolder{{}, guard, home});
    };
    // clang-format off
    const std::pair<std::vector<std::string>, std::string> cases[] = {
        {{"wipe", home},                                                guarded(home, platform::Guard::Home)},
        {{"wipe", home + "/"},                                          guarded(home, platform::Guard::Home)},
        {{"wipe", dir / "users"},                                       guarded(dir / "users", platform::Guard::HoldsHome)},
        {{"encrypt", "--password-fd", "0", "--wipe-source", home},      guarded(home, platform::Guard::Home)},
    };
    // clang-format on
    const test::Input withHome{.stdinText = "password\n", .environment = {{"HOME", home}}};
    for (const auto& [args, refusal] : cases) {
        SCOPED_TRACE(args.front() + " " + args.back());
        const CliRun run = runCli(args, withHome);
        EXPECT_EQ(run.status, 1) << run.err;
        EXPECT_TRUE(contains(run.err, refusal)) << run.err;
        EXPECT_EQ(readFile(home + "/Documents/report.txt"), "report");
        EXPECT_EQ(readFile(home + "/old/notes.txt"), "notes");
        EXPECT_FALSE(anyEncryptedBelow(dir.path().string()));
    }
    const CliRun within = runCli({"wipe", home + "/old"}, withHome);
    EXPECT_EQ(within.status, 0) << within.err;
    EXPECT_FALSE(exists(home + "/old"));
}

// A wipe never descends into another file system mounted within its tree (a tmpfs standing for a USB
// stick, a bind mount): each is named as left untouched, the folders above it stay, the rest is
// destroyed, and the status says so. --cross-mounts crosses them, and does nothing else.
TEST(Safety, ADestructionStaysOnTheFileSystemItWasGiven)
{
    TempDir dir;
    const std::string tree = dir / "tree";
    fs::create_directories(tree + "/media/usb");
    fs::create_directories(tree + "/bound");
    writeFile(dir / "elsewhere/kept.txt", "kept");
    const test::ScratchMount usb(tree + "/media/usb", test::mountTmpfs);
    const test::ScratchMount bound(tree + "/bound", test::bindOf(dir / "elsewhere"));
    if (!usb.mounted() || !bound.mounted()) {
        GTEST_SKIP() << "nothing can be mounted here";
    }
    const std::string stick = usb / "stick.txt";
    const std::string kept = bound / "kept.txt";
    struct Case {
        std::vector<std::string> args;
        bool crossed;
    };
    // clang-format off
    const Case cases[] = {
        {{"wipe", tree},                                                  false},
        {{"encrypt", "--password-fd", "0", "--wipe-source", tree},        false},
        {{"wipe", "--cross-mounts", tree},                                true},
        {{"encrypt", "--password-fd", "0", "--wipe-source", "--cross-mounts", tree}, true},
    };
    // clang-format on
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.front() + (c.crossed ? " across mounts" : ""));
        writeFile(tree + "/a.txt", "long enough to be hidden");
        writeFile(stick, "what the stick holds");
        writeFile(kept, "what the bound folder holds");
        const CliRun run = runCli(c.args, {.stdinText = "password\n"});
        EXPECT_FALSE(exists(tree + "/a.txt"));
        EXPECT_TRUE(exists(tree + "/media"));
        if (c.crossed) {
            EXPECT_FALSE(exists(stick) || exists(kept));
            EXPECT_FALSE(contains(run.err, "не тронут")) << run.err;
        } else {
            EXPECT_EQ(run.status, 1) << run.err;
            for (const std::string& point : {tree + "/media/usb", tree + "/bound"}) {
                EXPECT_TRUE(contains(run.err, "veltrim-cli: error: " + files::MountPointLeftText(point))) << run.err;
            }
            EXPECT_EQ(readFile(stick), "what the stick holds");
            EXPECT_EQ(readFile(kept), "what the bound folder holds");
            EXPECT_FALSE(exists(stick + ".ciphered") || exists(kept + ".ciphered"));
        }
        for (const std::string& name : {tree + "/a.txt.ciphered", stick + ".ciphered", kept + ".ciphered"}) {
            fs::remove(name);
        }
    }

    // Encryption that destroys nothing takes the whole tree, as a copy of it does.
    writeFile(stick, "what the stick holds");
    writeFile(kept, "what the bound folder holds");
    const CliRun copied = runCli({"encrypt", "--password-fd", "0", tree}, {.stdinText = "password\n"});
    EXPECT_EQ(copied.status, 0) << copied.err;
    EXPECT_TRUE(exists(stick + ".ciphered") && exists(kept + ".ciphered"));
}

// In a current folder deeper than the longest path the system takes, a relative name is reached
// from the folder, as "rm name" reaches it: wiped, encrypted with its source destroyed, decrypted.
TEST(Safety, ARelativeNameInAFolderBeyondTheSystemLimitIsReached)
{
    TempDir dir;
    const std::string component(200, 'd');
    int folder = deepFolderIn(dir, component);
    ASSERT_GE(folder, 0);
    const auto put = [&](const char* name, const std::string& content) {
        const int file = ::openat(folder, name, O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ASSERT_EQ(::write(file, content.data(), content.size()), static_cast<ssize_t>(content.size()));
        ::close(file);
    };
    const auto there = [&](const char* name) {
        struct stat status = {};
        return ::fstatat(folder, name, &status, AT_SYMLINK_NOFOLLOW) == 0;
    };
    ::mkdirat(folder, "tree", 0700);
    put("victim.txt", "deep victim");
    put("notes.txt", "deep notes");
    put("tree/inner.txt", "deep inner");
    const test::Input inTheDeepFolder{.stdinText = "password\n", .childSetup = [&] {
                                          if (::fchdir(folder) != 0) {
                                              ::_exit(126);
                                          }
                                      }};
    // clang-format off
    const std::pair<std::vector<std::string>, std::vector<const char*>> cases[] = {
        {{"wipe", "victim.txt"},                                        {}},
        {{"encrypt", "--password-fd", "0", "--wipe-source", "notes.txt", "tree"}, {"notes.txt.ciphered", "tree/inner.txt.ciphered"}},
        {{"decrypt", "--password-fd", "0", "notes.txt.ciphered"},       {"notes.txt", "notes.txt.ciphered"}},
    };
    // clang-format on
    for (const auto& [args, left] : cases) {
        SCOPED_TRACE(args.front());
        const CliRun run = runCli(args, inTheDeepFolder);
        EXPECT_EQ(run.status, 0) << run.err;
        for (const char* name : left) {
            EXPECT_TRUE(there(name)) << name;
        }
    }
    EXPECT_FALSE(there("victim.txt") || there("tree/inner.txt"));
    ::close(folder);
    EXPECT_EQ(std::system(("rm -rf '" + dir / component + "'").c_str()), 0);
}

// Sources are destroyed only after their copies are on disk: each copy is flushed itself, and each
// folder that names one, before the first source goes, never by one sync of the whole file system,
// which some file systems (FUSE) never see.
TEST(Safety, CopiesAreDurableBeforeAnySourceIsDestroyed)
{
    TempDir dir;
    for (const char* name : {"a.txt", "b.txt", "sub/c"}) {
        writeFile(dir / (std::string("tree/") + name), std::string("content of ") + name);
    }
    const std::string trace = dir / "trace";
    const CliRun run = runCli({"encrypt", "--wipe-source", "--password-fd", "3", dir / "tree"},
                              {.fd3 = "password\n",
                               // The leak checker cannot work under a tracer.
                               .environment = {{"ASAN_OPTIONS", "detect_leaks=0"}},
                               .wrapper = {"strace", "-f", "-y", "-o", trace, "-e",
                                           "trace=rename,renameat2,linkat,syncfs,fsync,fdatasync,unlinkat,unlink"}});
    ASSERT_EQ(run.status, 0) << run.err;

    // Each call as "kind" or, for a flush, "flush PATH" (strace -y names the descriptor's file).
    std::vector<std::string> calls;
    std::ifstream in(trace);
    for (std::string line; std::getline(in, line);) {
        // A new copy is put in place by a rename, or by naming a file made without a name (linkat).
        const std::pair<const char*, const char*> kinds[] = {{" rename(", "in place"},   {" renameat2(", "in place"},
                                                             {" linkat(", "in place"},   {" syncfs(", "syncfs"},
                                                             {" unlinkat(", "unlinkat"}, {" unlink(", "unlink"},
                                                             {" fsync(", "flush"},       {" fdatasync(", "flush"}};
        for (const auto& [call, kind] : kinds) {
            if (const auto at = line.find(call); at != std::string::npos) {
                const auto open = line.find('<', at), close = line.find('>', at);
                calls.push_back(std::string(kind) == "flush" && open < close
                                    ? "flush " + line.substr(open + 1, close - open - 1)
                                    : std::string(kind));
            }
        }
    }
    const auto firstWipe = std::find(calls.begin(), calls.end(), "unlinkat");
    ASSERT_NE(firstWipe, calls.end());
    const std::vector<std::string> before(calls.begin(), firstWipe);
    EXPECT_EQ(std::count(before.begin(), before.end(), "in place"), 3);
    const std::vector<std::string> durable{dir / "tree/a.txt.ciphered", dir / "tree/b.txt.ciphered",
                                           dir / "tree/sub/c.ciphered", dir / "tree", dir / "tree/sub"};
    // strace names a descriptor's file only where it may read the program's /proc entries, which the
    // program closes to its own user: for an ordinary user the flushes are counted instead.
    const auto flush = [](const std::string& call) { return call.starts_with("flush"); };
    const bool named =
        std::any_of(before.begin(), before.end(), [](const std::string& call) { return call.starts_with("flush /"); });
    if (!named) {
        EXPECT_GE(std::count_if(before.begin(), before.end(), flush), static_cast<std::ptrdiff_t>(durable.size()));
    } else {
        for (const std::string& flushed : durable) {
            EXPECT_NE(std::find(before.begin(), before.end(), "flush " + flushed), before.end()) << flushed;
        }
    }
    EXPECT_EQ(std::find(calls.begin(), calls.end(), "syncfs"), calls.end());
    EXPECT_EQ(std::count(firstWipe, calls.end(), "unlinkat"), 3);
}
