// Runs the real veltrim-cli program.
#include "cipher/Password.h"
#include "files/CipherFile.h"
#include "files/Unprotected.h"
#include "files/Wipe.h"
#include "files/WipeReachText.h"
#include "support/CliRun.h"
#include "support/ErrorText.h"
#include "support/FileHelpers.h"
#include "support/KnownAnswers.h"
#include "support/TempDir.h"

#include <gcrypt.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <functional>
#include <map>
#include <optional>
#include <pty.h>
#include <sched.h>
#include <sstream>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

using namespace veltrim;
using test::CliRun;
using test::decryptedContent;
using test::execCli;
using test::exists;
using test::readFile;
using test::runCli;
using test::TempDir;
using test::writeFile;
namespace fs = std::filesystem;

namespace {

// Runs veltrim-cli on a terminal, typing `lines` at its prompts (kInterrupt is Ctrl+C, without a line
// end); returns its status, what the terminal showed, and, as `err`, whether the terminal echoes what
// is typed once the program has ended ("echo on" or "echo off").
//
// The program does not lead the terminal's session itself: when a session leader exits, the kernel
// hangs the terminal up and drops whatever the reader has not taken yet, which can be the program's
// last line. A leader of ours waits for the program, then writes a mark after its output and stays
// until the reader has seen it.
constexpr const char* kInterrupt = "\003";

CliRun runOnTerminal(const std::vector<std::string>& args, const std::vector<std::string>& lines)
{
    static constexpr std::string_view kEnd = "\001end ";
    // Made before the fork: the leader only puts the status and the echo in it.
    char mark[] = "\001end ??\n";
    int master = -1;
    const pid_t leader = ::forkpty(&master, nullptr, nullptr, nullptr);
    if (leader == 0) {
        // Ctrl+C reaches the whole foreground group: the program, and the leader, which must stay.
        ::signal(SIGINT, SIG_IGN);
        const pid_t program = ::fork();
        if (program == 0) {
            ::signal(SIGINT, SIG_DFL);
            execCli(args);
        }
        int status = 0;
        while (::waitpid(program, &status, 0) < 0 && errno == EINTR) {
            continue;
        }
        mark[kEnd.size()] = static_cast<char>('0' + (WIFEXITED(status) ? WEXITSTATUS(status) : 9));
        termios after{};
        mark[kEnd.size() + 1] = ::tcgetattr(STDIN_FILENO, &after) == 0 && (after.c_lflag & ECHO) != 0 ? '1' : '0';
        (void)!::write(STDOUT_FILENO, mark, sizeof mark - 1);
        char answer;
        (void)!::read(STDIN_FILENO, &answer, 1);
        ::_exit(0);
    }
    std::string screen;
    char buffer[4096];
    std::size_t next = 0;
    int status = -1;
    bool echo = false;
    for (;;) {
        const ssize_t got = ::read(master, buffer, sizeof buffer);
        if (got <= 0) {
            break;
        }
        screen.append(buffer, static_cast<std::size_t>(got));
        if (const auto end = screen.find(kEnd); end != std::string::npos && screen.size() > end + kEnd.size() + 1) {
            status = screen[end + kEnd.size()] - '0';
            echo = screen[end + kEnd.size() + 1] == '1';
            screen.resize(end);
            (void)!::write(master, "\n", 1);
            break;
        }
        // Answer each prompt once it is shown.
        if (next < lines.size() && screen.ends_with(": ")) {
            const std::string line = lines[next] == kInterrupt ? lines[next] : lines[next] + "\n";
            ++next;
            (void)!::write(master, line.data(), line.size());
        }
    }
    int leaderStatus = 0;
    ::waitpid(leader, &leaderStatus, 0);
    ::close(master);
    return {status, screen, echo ? "echo on" : "echo off"};
}

std::string cp1251(const std::string& utf8)
{
    return std::string(cipher::PasswordFromUtf8(utf8).view());
}

// What the windows write for a file: the same engine behind the quick encryption dialog.
std::string encryptedByTheWindows(const std::string& plainPath, const std::string& password)
{
    const std::string copy = plainPath + ".windows";
    files::EncryptFile(plainPath, copy, cp1251(password));
    std::string bytes = readFile(copy);
    fs::remove(copy);
    return bytes;
}

} // namespace

TEST(Cli, RoundTripsOfFilesAndTrees)
{
    TempDir dir;
    const std::string password = "Пароль с пробелом";
    std::vector<std::string> files;
    for (const int size : {0, 7, 8, 21, 100000}) {
        const std::string name = dir / ("file" + std::to_string(size) + ".bin");
        std::string content(static_cast<std::size_t>(size), '\0');
        for (int i = 0; i < size; ++i) {
            content[static_cast<std::size_t>(i)] = static_cast<char>(i * 31 + size);
        }
        writeFile(name, content);
        files.push_back(name);
    }
    writeFile(dir / "tree/a.txt", "tree file");
    writeFile(dir / "tree/sub.d/b.doc", "deeper file");
    writeFile(dir / "tree/noext", "taken too");

    std::vector<std::string> args{"encrypt", "--password-fd", "3"};
    args.insert(args.end(), files.begin(), files.end());
    args.push_back(dir / "tree");
    CliRun run = runCli(args, {.fd3 = password + "\n"});
    ASSERT_EQ(run.status, 0) << run.err;
    // Not on a terminal and without --verbose: the summary alone, after the warning of the one file the
    // format leaves readable, which it counts apart.
    const std::string warning = "veltrim-cli: warning: " + files::UnprotectedFileText(files[1], files[1] + ".ciphered")
                                + ". " + files::ProtectionHintText() + "\n";
    EXPECT_TRUE(run.err.starts_with(warning + "Зашифровано: файлов 7, ")) << run.err;
    EXPECT_TRUE(run.err.ends_with("; не защищены (короче 8 байт): 1\n")) << run.err;
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 2) << run.err;
    for (const auto& file : files) {
        EXPECT_EQ(readFile(file + ".ciphered"), encryptedByTheWindows(file, password)) << file;
    }
    EXPECT_EQ(readFile(dir / "tree/noext.ciphered"), encryptedByTheWindows(dir / "tree/noext", password));

    std::vector<std::string> originals;
    for (const auto& file : files) {
        originals.push_back(readFile(file));
        fs::remove(file);
    }
    fs::remove(dir / "tree/a.txt");
    fs::remove(dir / "tree/sub.d/b.doc");
    run = runCli({"decrypt", "--password-fd", "0", files[4] + ".ciphered", dir / "tree"},
                 {.stdinText = password + "\r\n"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(readFile(files[4]), originals[4]);
    EXPECT_EQ(readFile(dir / "tree/a.txt"), "tree file");
    EXPECT_EQ(readFile(dir / "tree/sub.d/b.doc"), "deeper file");
}

// The program itself, password from a descriptor and names from the extension, gives the stored bytes.
TEST(Cli, KnownAnswers)
{
    for (const auto& known : test::knownAnswers) {
        SCOPED_TRACE(known.encrypted);
        TempDir dir;
        const std::string plain = dir / known.plain, encrypted = dir / (std::string(known.plain) + ".ciphered");
        fs::copy_file(test::knownAnswerFile(known.plain), plain);
        CliRun run =
            runCli({"encrypt", "--password-fd", "0", plain}, {.stdinText = std::string(known.password) + "\n"});
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(readFile(encrypted), readFile(test::knownAnswerFile(known.encrypted)));

        fs::remove(plain);
        fs::remove(encrypted);
        fs::copy_file(test::knownAnswerFile(known.encrypted), encrypted);
        run = runCli({"decrypt", "--password-fd", "0", encrypted}, {.stdinText = std::string(known.password) + "\n"});
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(readFile(plain), readFile(test::knownAnswerFile(known.plain)));
    }
}

TEST(Cli, PasswordsOnTheTerminal)
{
    TempDir dir;
    writeFile(dir / "a.txt", "secret text");
    writeFile(dir / "b.txt", "other text");
    const CliRun mismatch = runOnTerminal({"encrypt", dir / "a.txt"}, {"первый", "второй"});
    EXPECT_EQ(mismatch.status, 1);
    EXPECT_NE(mismatch.out.find("veltrim-cli: error: Пароли не совпадают"), std::string::npos) << mismatch.out;
    EXPECT_FALSE(exists(dir / "a.txt.ciphered"));

    const CliRun matching = runOnTerminal({"encrypt", dir / "a.txt"}, {"ключ", "ключ"});
    EXPECT_EQ(matching.status, 0) << matching.out;
    EXPECT_EQ(matching.out.find("ключ"), std::string::npos) << "the password was echoed: " << matching.out;
    EXPECT_EQ(readFile(dir / "a.txt.ciphered"), encryptedByTheWindows(dir / "a.txt", "ключ"));

    // Ctrl+C at either prompt ends the program and gives the terminal its echo back; nothing is written.
    for (const std::vector<std::string>& typed : {std::vector<std::string>{kInterrupt}, {"ключ", kInterrupt}}) {
        SCOPED_TRACE(typed.size());
        const CliRun interrupted = runOnTerminal({"encrypt", dir / "b.txt"}, typed);
        EXPECT_EQ(interrupted.status, 9) << interrupted.out; // ended by the signal
        EXPECT_EQ(interrupted.err, "echo on");
        EXPECT_FALSE(exists(dir / "b.txt.ciphered"));
    }
    EXPECT_EQ(runOnTerminal({"encrypt", dir / "a.txt"}, {"ключ", "ключ"}).err, "echo on");

    // Without a terminal and without --password-fd there is nowhere to ask.
    const CliRun nowhere = runCli({"decrypt", dir / "a.txt.ciphered"}, {.childSetup = [] { ::setsid(); }});
    EXPECT_EQ(nowhere.status, 2);
    EXPECT_NE(nowhere.err.find("--password-fd"), std::string::npos) << nowhere.err;
}

TEST(Cli, ExitStatusesAndErrorTexts)
{
    TempDir dir;
    writeFile(dir / "a.txt", "x");
    const std::string noSuchFile = test::systemErrorText(ENOENT);
    struct Case {
        std::vector<std::string> args;
        std::string password;
        int status;
        std::string error;
    };
    // clang-format off
    const Case cases[] = {
        {{},                                          "",      2, "veltrim-cli: не указана команда\n"},
        {{"shred", "x"},                              "",      2, "veltrim-cli: неизвестная команда \"shred\"\n"},
        {{"encrypt"},                                 "",      2, "veltrim-cli: не указан ни один путь\n"},
        {{"decrypt", "--wipe-source", "x"},           "",      2, "veltrim-cli: неизвестный параметр \"--wipe-source\" для команды decrypt\n"},
        {{"encrypt", "--password-fd", "x", "y"},      "",      2, "veltrim-cli: --password-fd требует номер дескриптора, а не \"x\"\n"},
        {{"integrate", "everything"},                 "",      2, "veltrim-cli: integrate знает file-type, menu и shortcut, а не \"everything\"\n"},
        {{"encrypt", "--jobs", "0", "x"},             "",      2, "veltrim-cli: --jobs требует число ядер не меньше 1, а не \"0\"\n"},
        {{"wipe", "--jobs=many", "x"},                "",      2, "veltrim-cli: --jobs требует число ядер не меньше 1, а не \"many\"\n"},
        {{"decrypt", "--jobs"},                       "",      2, "veltrim-cli: --jobs требует число ядер\n"},
        {{"integrate", "--jobs", "2"},                "",      2, "veltrim-cli: неизвестный параметр \"--jobs\" для команды integrate\n"},
        // An unset variable in a script is no path, whatever the command, and nothing else is touched.
        {{"wipe", ""},                                "",      2, "veltrim-cli: указан пустой путь: пустая строка не означает ни файла, ни каталога\n"},
        {{"wipe", dir / "a.txt", ""},                 "",      2, "veltrim-cli: указан пустой путь"},
        {{"encrypt", "--wipe-source", "--password-fd", "0", ""}, "p\n", 2, "veltrim-cli: указан пустой путь"},
        {{"decrypt", "--password-fd", "0", "--", ""}, "p\n",  2, "veltrim-cli: указан пустой путь"},
        {{"shred\033]0;t\007"},                       "",      2, "veltrim-cli: неизвестная команда 'shred'$'\\033'']0;t'$'\\a'\n"},
        {{"wipe", "-\nveltrim-cli: error: x"},       "",      2, "veltrim-cli: неизвестный параметр '-'$'\\n''veltrim-cli: error: x' для команды wipe\n"},
        {{"encrypt", "--password-fd", "0", dir / "a.txt"}, "\n", 1, "veltrim-cli: error: Не указан пароль шифрования!\n"},
        {{"encrypt", "--password-fd", "0", dir / "a.txt"}, "日本\n", 1,
         "veltrim-cli: error: Пароль содержит символ «日», которого нет в кодировке Windows-1251. "
         "Используйте русские и латинские буквы, цифры и знаки препинания\n"},
        {{"decrypt", "--password-fd", "0", dir / "missing.ciphered"}, "p\n", 1,
         "veltrim-cli: error: Cannot open file \"" + (dir / "missing.ciphered") + "\". " + noSuchFile + "\n"},
        {{"wipe", dir / "empty"},                     "",      1,
         "veltrim-cli: error: Cannot open file \"" + (dir / "empty") + "\". " + noSuchFile + "\n"},
        {{"decrypt", "--password-fd", "0", dir / "a.txt"}, "p\n", 1,
         "veltrim-cli: error: Файл \"" + (dir / "a.txt") + "\" не расшифрован: его имя не оканчивается на "
         "\".ciphered\", и расшифрованная копия заняла бы место самого файла\n"},
    };
    // clang-format on
    // From the test's folder: what a path misread as the current folder would reach is only the test's,
    // and once that folder is gone nothing runs.
    const auto inTheTestsFolder = [&] {
        if (::chdir(dir.path().c_str()) != 0) {
            ::_exit(126);
        }
    };
    for (const auto& c : cases) {
        const CliRun run = runCli(c.args, {.stdinText = c.password, .childSetup = inTheTestsFolder});
        EXPECT_EQ(run.status, c.status) << run.err;
        EXPECT_NE(run.err.find(c.error), std::string::npos) << run.err;
    }
    EXPECT_EQ(runCli({"--help"}).status, 0);
    EXPECT_TRUE(runCli({"--version"}).out.starts_with("veltrim-cli "));
    EXPECT_EQ(readFile(dir / "a.txt"), "x");
}

// A decryption is judged before it takes a place: a differing plain file is replaced only with
// --overwrite, a random-looking decryption (a wrong password) only with --accept-random, one over a
// differing file only with both; a plain file that holds the decryption already stays as it is. Each
// refusal names the file and the option, and ends in status 1.
TEST(Cli, DecryptionsAreJudgedBeforeTheyTakeAPlace)
{
    const std::string text = "The report, with enough words in it to be told from random bytes at once.\n";
    struct Case {
        const char* name;
        std::optional<std::string> plainBefore;
        std::string password;
        std::vector<std::string> options;
        int status;
        bool replaced; // the plain name holds the decryption now
        std::string said; // a line of standard error, %E the encrypted file, %P the plain one
    };
    const std::string randomRefusal = "veltrim-cli: error: Файл \"%E\" не расшифрован: расшифровка похожа на "
                                      "случайные байты, вероятно, пароль неверен; файл \"%P\" оставлен как был. Если "
                                      "содержимое и правда такое, добавьте --accept-random";
    const std::string differs = "veltrim-cli: error: Файл \"%E\" не расшифрован: файл \"%P\" уже есть и отличается "
                                "от расшифровки; он оставлен как был. Чтобы заменить его расшифровкой, добавьте "
                                "--overwrite";
    const std::string left = "veltrim-cli: note: уже совпадали с расшифровкой и оставлены как были: файлов 1";
    const std::string looksRandom =
        "veltrim-cli: note: расшифровка похожа на случайные байты, вероятно, пароль неверен: файлов 1";
    // clang-format off
    const Case cases[] = {
        {"nothing there",            std::nullopt,    "p",     {},                                 0, true,  ""},
        {"the same there",           text,            "p",     {},                                 0, true,  left},
        {"differs",                  "edited since",  "p",     {},                                 1, false, differs},
        {"differs, --overwrite",     "edited since",  "p",     {"--overwrite"},                    0, true,  ""},
        {"wrong, nothing there",     std::nullopt,    "wrong", {},                                 0, false, looksRandom},
        {"wrong over a file",        "edited since",  "wrong", {},                                 1, false,
         randomRefusal + " и --overwrite"},
        {"wrong, --accept-random",   "edited since",  "wrong", {"--accept-random"},                1, false, differs},
        {"wrong, both options",      "edited since",  "wrong", {"--accept-random", "--overwrite"}, 0, false, looksRandom},
    };
    // clang-format on
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        writeFile(dir / "plain source", text);
        files::EncryptFile(dir / "plain source", dir / "report.txt.ciphered", "p");
        const std::string plain = dir / "report.txt";
        if (c.plainBefore) {
            writeFile(plain, *c.plainBefore);
        }
        const auto inodeOf = [](const std::string& path) {
            struct stat status = {};
            ::stat(path.c_str(), &status);
            return status.st_ino;
        };
        const ino_t inodeBefore = inodeOf(plain);
        std::vector<std::string> args{"decrypt", "--password-fd", "0"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        args.push_back(dir / "report.txt.ciphered");
        const CliRun run = runCli(args, {.stdinText = c.password + "\n"});
        EXPECT_EQ(run.status, c.status) << run.err;
        EXPECT_EQ(exists(plain) && readFile(plain) == text, c.replaced);
        if (c.status != 0 && c.plainBefore) {
            EXPECT_EQ(readFile(plain), *c.plainBefore);
        }
        if (c.plainBefore && *c.plainBefore == text) {
            EXPECT_EQ(inodeOf(plain), inodeBefore); // left as it is, not replaced by its like
        }
        std::string said = c.said;
        for (const auto& [mark, file] : {std::pair{"%E", dir / "report.txt.ciphered"}, std::pair{"%P", plain}}) {
            for (auto at = said.find(mark); at != std::string::npos; at = said.find(mark)) {
                said.replace(at, 2, file);
            }
        }
        EXPECT_NE(run.err.find(said + (said.empty() ? "" : "\n")), std::string::npos) << run.err;
        EXPECT_EQ(readFile(dir / "report.txt.ciphered").size(), text.size());
    }

    // Every ".ciphered" comes off the name, one layer off the content: the plain name of
    // "x.ciphered.ciphered" may be an unrelated file, which stays.
    TempDir dir;
    writeFile(dir / "x", "an unrelated file of that name");
    writeFile(dir / "source", text);
    files::EncryptFile(dir / "source", dir / "x.ciphered", "p");
    files::EncryptFile(dir / "x.ciphered", dir / "x.ciphered.ciphered", "p");
    const CliRun run = runCli({"decrypt", "--password-fd", "0", dir / "x.ciphered.ciphered"}, {.stdinText = "p\n"});
    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_EQ(readFile(dir / "x"), "an unrelated file of that name");
}

// A folder whose encryption was stopped, run again, is finished: the copies made before are replaced,
// never encrypted again, and every source goes as asked.
TEST(Cli, AStoppedEncryptionRunAgainFinishesTheRest)
{
    TempDir dir;
    for (const std::string name : {"a", "b", "c"}) {
        writeFile(dir / ("tree/" + name), "content of " + name);
    }
    files::EncryptFile(dir / "tree/a", dir / "tree/a.ciphered", "p");
    const CliRun run = runCli({"encrypt", "--wipe-source", "--password-fd", "0", dir / "tree"}, {.stdinText = "p\n"});
    EXPECT_EQ(run.status, 0) << run.err;
    for (const std::string name : {"a", "b", "c"}) {
        EXPECT_FALSE(exists(dir / ("tree/" + name))) << name;
        EXPECT_EQ(decryptedContent(dir / ("tree/" + name + ".ciphered"), "p"), "content of " + name);
        EXPECT_FALSE(exists(dir / ("tree/" + name + ".ciphered.ciphered"))) << name;
    }
}

// A weak password for an encryption is told in one warning line, typed or read from a descriptor,
// that shows nothing of it; the work is done all the same. A strong one, and any for decryption, get
// no line.
TEST(Cli, AWeakPasswordIsToldAndTheWorkIsDone)
{
    struct Case {
        const char* command;
        std::string password;
        bool warned;
    };
    const Case cases[] = {
        {"encrypt", "солнышко", true},
        {"encrypt", "qwerty123", true},
        {"encrypt", "Xk9#mQ2$vL8!pR4@wZ6&", false},
        {"decrypt", "p", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.password);
        TempDir dir;
        writeFile(dir / "a.txt", "some text to encrypt");
        files::EncryptFile(dir / "a.txt", dir / "b.txt.ciphered", "p");
        const std::string path = std::string(c.command) == "encrypt" ? dir / "a.txt" : dir / "b.txt.ciphered";
        const CliRun run = runCli({c.command, "--password-fd", "0", path}, {.stdinText = c.password + "\n"});
        EXPECT_EQ(run.status, 0) << run.err;
        const std::string warning = "veltrim-cli: warning: Надёжность пароля: слабый — такой пароль подбирается ";
        EXPECT_EQ(run.err.find(warning) != std::string::npos, c.warned) << run.err;
        if (c.warned) {
            EXPECT_EQ(run.err.find(c.password), std::string::npos) << run.err;
        }
    }
    // Typed on the terminal too, where the password is asked twice.
    TempDir dir;
    writeFile(dir / "c.txt", "text");
    const CliRun typed = runOnTerminal({"encrypt", dir / "c.txt"}, {"1234", "1234"});
    EXPECT_EQ(typed.status, 0) << typed.out;
    EXPECT_NE(typed.out.find("veltrim-cli: warning: Надёжность пароля: слабый"), std::string::npos) << typed.out;
}

// However many files are worked on at once, each file's line comes in the batch's order: one worker
// and many tell the same lines, and make the same copies.
TEST(Cli, JobsCapTheWorkersAndTheLinesKeepTheBatchsOrder)
{
    TempDir dir;
    for (int i = 0; i < 90; ++i) {
        writeFile(dir / ("tree/d" + std::to_string(i % 3) + "/f" + std::to_string(i)), "file " + std::to_string(i));
    }
    const auto lines = [&](const char* command, const char* jobs) {
        const CliRun run =
            runCli({command, "--jobs", jobs, "--verbose", "--password-fd", "0", dir / "tree"}, {.stdinText = "p\n"});
        EXPECT_EQ(run.status, 0) << run.err;
        // Without the summary, which tells the time.
        return run.err.substr(0, run.err.rfind('\n', run.err.size() - 2) + 1);
    };
    for (const char* many : {"2", "64"}) {
        SCOPED_TRACE(many);
        const std::string alone = lines("encrypt", "1");
        std::map<std::string, std::string> copies;
        for (const auto& entry : fs::recursive_directory_iterator(dir / "tree")) {
            if (entry.path().extension() == ".ciphered") {
                copies[entry.path().string()] = readFile(entry.path().string());
                fs::remove(entry.path());
            }
        }
        EXPECT_EQ(lines("encrypt", many), alone);
        for (const auto& [copy, bytes] : copies) {
            EXPECT_EQ(readFile(copy), bytes) << copy;
            fs::remove(copy);
        }
    }
}

// Without a second thread (a process limit reached) the work is done on one. The limit is an
// ordinary user's: root's is not enforced.
TEST(Cli, WorkIsDoneWhereNoThreadCanStart)
{
    if (::geteuid() != 0) {
        GTEST_SKIP() << "needs root to run as another user";
    }
    TempDir dir;
    fs::permissions(dir.path(), fs::perms::all);
    writeFile(dir / "big", std::string(5 << 20, 'b'));
    writeFile(dir / "tree/a", "a");
    writeFile(dir / "tree/b", "b");
    for (const auto& entry : fs::recursive_directory_iterator(dir.path())) {
        (void)!::chown(entry.path().c_str(), 65534, 65534);
    }
    // One process of the user is this one: no thread can start beside it.
    const auto asUserWithOneProcess = [] {
        if (::setgid(65534) != 0 || ::setuid(65534) != 0) {
            ::_exit(126);
        }
        const rlimit limit{1, 1};
        ::setrlimit(RLIMIT_NPROC, &limit);
        // The sanitizers' leak check at the end needs a thread of its own.
        if (const char* options = std::getenv("ASAN_OPTIONS")) {
            ::setenv("ASAN_OPTIONS", (std::string(options) + ":detect_leaks=0").c_str(), 1);
        }
    };
    CliRun run = runCli({"encrypt", "--password-fd", "0", dir / "big", dir / "tree"},
                        {.stdinText = "p\n", .childSetup = asUserWithOneProcess, .program = test::CliForOtherUsers()});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(decryptedContent(dir / "big.ciphered", "p"), std::string(5 << 20, 'b'));
    EXPECT_TRUE(exists(dir / "tree/a.ciphered") && exists(dir / "tree/b.ciphered"));
}

// The password is the first line of the descriptor, bytes as they are, up to 4096 of them; a longer
// line, or endless input without a line end, is refused at once as a usage error.
TEST(Cli, PasswordLines)
{
    TempDir dir;
    writeFile(dir / "a.txt", "secret text");
    const std::string longest(4096, 'k');
    const std::string tooLong = "veltrim-cli: строка пароля длиннее 4096 байт\n";
    struct Case {
        const char* name;
        std::string input;
        int status;
        std::string password; // or the error
    };
    // clang-format off
    const Case cases[] = {
        {"short line",              "p\n",                   0, "p"},
        {"CR LF",                   "p\r\n",                0, "p"},
        {"no line end",             "p",                     0, "p"},
        {"rest of the input",       "p\nq\n",               0, "p"},
        {"NUL bytes inside",        std::string("p\0q\0\n", 5), 0, std::string("p\0q\0", 4)},
        {"4096 bytes",              longest + "\n",          0, longest},
        {"4096 bytes, CR LF",       longest + "\r\n",        0, longest},
        {"4096 bytes, no line end", longest,                 0, longest},
        {"4097 bytes",              longest + "k\n",         2, tooLong},
        {"4097 bytes, no line end", longest + "k",           2, tooLong},
    };
    // clang-format on
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(dir / "a.txt.ciphered");
        const CliRun run = runCli({"encrypt", "--password-fd", "0", dir / "a.txt"}, {.stdinText = c.input});
        ASSERT_EQ(run.status, c.status) << run.err;
        if (c.status == 0) {
            EXPECT_EQ(readFile(dir / "a.txt.ciphered"), encryptedByTheWindows(dir / "a.txt", c.password));
        } else {
            EXPECT_TRUE(run.err.starts_with(c.password)) << run.err;
            EXPECT_FALSE(exists(dir / "a.txt.ciphered"));
        }
    }

    // Endless input: a bounded processor time ends the run should the line be read on and on.
    const CliRun endless = runCli({"encrypt", "--password-fd", "0", dir / "a.txt"}, {.childSetup = [] {
                                      ::dup2(::open("/dev/zero", O_RDONLY), 0);
                                      const rlimit limit{5, 5};
                                      ::setrlimit(RLIMIT_CPU, &limit);
                                  }});
    EXPECT_EQ(endless.status, 2);
    EXPECT_TRUE(endless.err.starts_with(tooLong)) << endless.err;
}

TEST(Cli, WipeSourceOnlyAfterACompleteCopy)
{
    TempDir dir;
    writeFile(dir / "done.txt", "a small file");
    CliRun run = runCli({"encrypt", "--wipe-source", "--password-fd", "0", dir / "done.txt"}, {.stdinText = "p\n"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_FALSE(exists(dir / "done.txt"));
    EXPECT_TRUE(exists(dir / "done.txt.ciphered"));

    // Writes beyond 10 000 bytes fail: the copy is incomplete, so the source stays.
    writeFile(dir / "big.txt", std::string(50000, 'b'));
    run = runCli({"encrypt", "--wipe-source", "--password-fd", "0", dir / "big.txt"},
                 {.stdinText = "p\n", .childSetup = [] {
                      ::signal(SIGXFSZ, SIG_IGN);
                      const rlimit limit{10000, RLIM_INFINITY};
                      ::setrlimit(RLIMIT_FSIZE, &limit);
                  }});
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("veltrim-cli: error: Файл \"" + (dir / "big.txt") + "\" не зашифрован"), std::string::npos)
        << run.err;
    EXPECT_EQ(readFile(dir / "big.txt"), std::string(50000, 'b'));
}

// A file of 1 to 7 bytes, which the format writes unchanged, is never called encrypted: its copy is
// written, a line names it and the way to hide it, and the summary counts it apart. Where its source
// was to be destroyed it is kept, which fails the command and names the way to destroy it regardless.
TEST(Cli, FilesTheFormatLeavesReadableAreNotCalledEncrypted)
{
    struct Case {
        bool wipeSource;
        int status;
        const char* kind;
        std::string kept;
    };
    // clang-format off
    const Case cases[] = {
        {false, 0, "warning", ""},
        {true,  1, "error",   ", поэтому исходный файл не удалён"},
    };
    // clang-format on
    for (const auto& c : cases) {
        SCOPED_TRACE(c.wipeSource);
        TempDir dir;
        const std::string pin = dir / "pin", note = dir / "tree/note";
        writeFile(pin, "1234\n");
        writeFile(note, "abcdefg");
        writeFile(dir / "tree/report.txt", "a report of some length");
        std::vector<std::string> args{"encrypt", "--password-fd", "0", pin, dir / "tree"};
        if (c.wipeSource) {
            args.insert(args.begin() + 1, "--wipe-source");
        }
        const CliRun run = runCli(args, {.stdinText = "p\n"});
        EXPECT_EQ(run.status, c.status) << run.err;
        for (const std::string& file : {pin, note}) {
            std::string line = "veltrim-cli: " + std::string(c.kind) + ": "
                               + files::UnprotectedFileText(file, file + ".ciphered") + c.kept + ". "
                               + files::ProtectionHintText();
            if (c.wipeSource) {
                line += "; чтобы всё же уничтожить его, выполните veltrim-cli wipe \"" + file + "\"";
            }
            EXPECT_NE(run.err.find(line + "\n"), std::string::npos) << run.err;
            EXPECT_TRUE(exists(file)) << file;
            EXPECT_EQ(readFile(file + ".ciphered"), readFile(file));
        }
        EXPECT_NE(run.err.find("Зашифровано: файлов 1, 23 B за "), std::string::npos) << run.err;
        EXPECT_NE(run.err.find("; не защищены (короче 8 байт): 2"), std::string::npos) << run.err;
        EXPECT_EQ(exists(dir / "tree/report.txt"), !c.wipeSource);
        EXPECT_EQ(decryptedContent(dir / "tree/report.txt.ciphered", "p"), "a report of some length");
    }
}

TEST(Cli, WipeDestroysFilesAndTrees)
{
    TempDir dir;
    writeFile(dir / "one.txt", "1");
    writeFile(dir / "tree/id_rsa", "key");
    writeFile(dir / "tree/sub/x.y", "x");
    writeFile(dir / "tree/big", std::string(3 << 20, 'b'));
    const CliRun run = runCli({"wipe", "--verbose", dir / "one.txt", dir / "tree"});
    EXPECT_EQ(run.status, 0) << run.err;
    // Each file counted once with its own size, though two are wiped at a time.
    // (The decimal separator is the locale's.)
    EXPECT_TRUE(run.err.find("Уничтожено: файлов 4, 3.0 MiB") != std::string::npos
                || run.err.find("Уничтожено: файлов 4, 3,0 MiB") != std::string::npos)
        << run.err;
    EXPECT_NE(run.err.find("Удаление " + (dir / "tree/id_rsa") + "\n"), std::string::npos) << run.err;
    EXPECT_FALSE(exists(dir / "one.txt"));
    EXPECT_FALSE(exists(dir / "tree"));
}

// What a wipe cannot vouch for is said once per batch after the summary, with the number of files;
// nothing is added where the overwrite reaches the file in place.
TEST(Cli, WipesTellWhereAnOverwriteMayNotReach)
{
    struct statfs shm = {};
    char folder[] = "/dev/shm/veltrim-test-XXXXXX";
    if (::statfs("/dev/shm", &shm) != 0 || shm.f_type != 0x01021994 || ::mkdtemp(folder) == nullptr) {
        GTEST_SKIP() << "no tmpfs at /dev/shm";
    }
    const std::string memory = folder;
    writeFile(memory + "/a", "a");
    writeFile(memory + "/b", "b");
    writeFile(memory + "/c", "c, a file of some length");
    const std::string note = "veltrim-cli: note: " + files::WipeReachText(platform::WipeReach::Memory, 2) + "\n";

    CliRun run = runCli({"wipe", memory + "/a", memory + "/b"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(run.err.starts_with("Уничтожено: файлов 2")) << run.err;
    EXPECT_TRUE(run.err.ends_with("\n" + note)) << run.err;

    run = runCli({"encrypt", "--wipe-source", "--password-fd", "0", memory + "/c"}, {.stdinText = "p\n"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.err.find("veltrim-cli: note: " + files::WipeReachText(platform::WipeReach::Memory, 1)),
              std::string::npos)
        << run.err;
    fs::remove_all(memory);

    // The tests' own folder, where it is not in memory: no word of memory.
    TempDir dir;
    struct statfs place = {};
    if (::statfs(dir.path().c_str(), &place) == 0 && place.f_type != 0x01021994) {
        writeFile(dir / "d", "d");
        run = runCli({"wipe", dir / "d"});
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.err.find("оперативной"), std::string::npos) << run.err;
    }
}

// A device that sysfs does not describe is no claim of an overwrite in place: the wipe says that it
// could not tell. Here sysfs is hidden from the program, as in a container without it.
TEST(Cli, AWipeSaysSoWhereItCannotTellWhereItsFileLies)
{
    TempDir dir;
    struct statfs place = {};
    if (::statfs(dir.path().c_str(), &place) != 0 || place.f_type == 0x01021994) {
        GTEST_SKIP() << "the tests' folder is in memory, which is told before any device";
    }
    writeFile(dir / "d", "d");
    const auto withoutSysfs = [] {
        if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0
            || ::mount("none", "/sys", "tmpfs", 0, nullptr) != 0) {
            ::_exit(125);
        }
    };
    const CliRun run = runCli({"wipe", dir / "d"}, {.childSetup = withoutSysfs});
    if (run.status == 125) {
        GTEST_SKIP() << "no mount namespace of the test's own here";
    }
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(
        run.err.ends_with("\nveltrim-cli: note: " + files::WipeReachText(platform::WipeReach::Unknown, 1) + "\n"))
        << run.err;
    EXPECT_FALSE(exists(dir / "d"));
}

// Names that would forge a line, retitle the terminal or clear it, if they reached it as they are:
// each is shown as the shell reads it back, and the only lines are the program's own.
TEST(Cli, NamesCannotForgeLinesOrCommandTheTerminal)
{
    TempDir dir;
    const std::string folder = test::utf8Path(dir.path()) + "/";
    const std::string noSuchFile = test::systemErrorText(ENOENT);
    std::string controls = "\x7f";
    for (char c = 1; c < 0x20; ++c) {
        if (c != '\n') {
            controls += c;
        }
    }
    struct Name {
        std::string name;
        std::string shown; // what follows the folder's path
    };
    // clang-format off
    const Name present[] = {
        {"a\nveltrim-cli: error: forged line", "a'$'\\n''veltrim-cli: error: forged line'"},
        {"t\033]0;pwned\007",                 "t'$'\\033'']0;pwned'$'\\a'"},
        {"cr\rover",                           "cr'$'\\r''over'"},
    };
    // clang-format on
    const Name missing{"missing\033[2J", "missing'$'\\033''[2J'"};
    struct Run {
        const char* what;
        std::vector<std::string> args; // before the paths
        std::string password;
        bool onTerminal;
        bool eachFileShown;
        long lines;
    };
    // clang-format off
    const Run runs[] = {
        {"wipe",                          {"wipe"},                                       "",    false, false, 2},
        {"wipe, a line for each file",    {"wipe", "--verbose"},                          "",    false, true,  6},
        {"wipe with a progress bar",      {"wipe"},                                       "",    true,  true,  2},
        {"encrypt",                       {"encrypt", "--password-fd", "0"},              "p\n", false, false, 2},
        {"encrypt, a line for each file", {"encrypt", "--password-fd", "0", "--verbose"}, "p\n", false, true,  6},
    };
    // clang-format on
    for (const Run& run : runs) {
        SCOPED_TRACE(run.what);
        std::vector<std::string> args = run.args;
        for (const Name& file : present) {
            fs::remove(dir / (file.name + ".ciphered"));
            writeFile(dir / file.name, "content of the file");
            args.push_back(dir / file.name);
        }
        args.push_back(dir / missing.name);
        const CliRun result = run.onTerminal ? runOnTerminal(args, {}) : runCli(args, {.stdinText = run.password});
        EXPECT_EQ(result.status, 1);

        // The terminal ends its lines with CR LF, and the bar begins each drawing by going back to the
        // start of its line and clearing it: only these are not text.
        const auto replaced = [](std::string text, std::string_view from, std::string_view to) {
            for (std::size_t at = 0; (at = text.find(from, at)) != std::string::npos; at += to.size()) {
                text.replace(at, from.size(), to);
            }
            return text;
        };
        const std::string shown = replaced(run.onTerminal ? result.out : result.err, "\r\n", "\n");
        const std::string text = replaced(shown, "\r\033[K", "");
        // Besides a note of where the wipe lay, if the tests' folder is in memory or on flash, and the
        // warning that the tests' password is weak.
        const auto notes = static_cast<std::ptrdiff_t>(text.find("veltrim-cli: note: ") != std::string::npos)
                           + static_cast<std::ptrdiff_t>(text.find("veltrim-cli: warning: ") != std::string::npos);
        EXPECT_EQ(std::count(text.begin(), text.end(), '\n') - notes, run.lines) << text;
        std::vector<std::string> lines;
        std::istringstream drawn(replaced(shown, "\r\033[K", "\n"));
        for (std::string line; std::getline(drawn, line);) {
            lines.push_back(line);
        }
        EXPECT_EQ(text.find_first_of(controls), std::string::npos) << text;

        EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                                [](const std::string& l) { return l.starts_with("veltrim-cli: error: "); }),
                  1)
            << text;
        const std::string missingLine =
            "veltrim-cli: error: Cannot open file '" + folder + missing.shown + ". " + noSuchFile;
        EXPECT_NE(std::find(lines.begin(), lines.end(), missingLine), lines.end()) << text;
        for (const Name& file : present) {
            if (run.eachFileShown) {
                EXPECT_NE(text.find(file.shown), std::string::npos) << text;
            }
            EXPECT_EQ(exists(dir / file.name), run.args[0] == "encrypt");
            EXPECT_EQ(exists(dir / (file.name + ".ciphered")), run.args[0] == "encrypt");
        }
    }
}

TEST(Cli, IntegrateInAPrivateHome)
{
    TempDir home;
    // The system's folders too are the test's own: nothing installed on the machine is read.
    const std::vector<std::pair<std::string, std::string>> environment{{"HOME", home / "home"},
                                                                       {"XDG_DATA_HOME", home / "data"},
                                                                       {"XDG_CONFIG_HOME", home / "config"},
                                                                       {"XDG_DATA_DIRS", home / "system data"},
                                                                       {"XDG_CONFIG_DIRS", home / "system config"}};
    // Thunar and PCManFM-Qt read the menu entry only when they start: one line says so.
    const std::string restartHint =
        "veltrim-cli: hint: Thunar и PCManFM-Qt увидят изменение меню после перезапуска (Thunar: thunar -q)\n";
    CliRun run = runCli({"integrate"}, {.environment = environment});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, restartHint);
    EXPECT_EQ(run.out, "Расширение зарегистрированно в реестре\nПункт в меню проводника добавлен успешно\n"
                       "Ярлык программы на рабочем столе создан\n");
    const std::string program = fs::path(VELTRIM_CLI).parent_path() / "veltrim";
    EXPECT_NE(
        readFile(home / "data/applications/io.github.veltrim.Veltrim.desktop").find("Exec=\"" + program + "\" %F"),
        std::string::npos);
    EXPECT_NE(readFile(home / "data/nemo/actions/veltrim.nemo_action").find("Exec=\"" + program + "\" %F"),
              std::string::npos);
    EXPECT_TRUE(exists(home / "home/Desktop/Вельтрим.desktop"));

    run = runCli({"integrate", "--remove", "menu", "shortcut"}, {.environment = environment});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, restartHint);
    run = runCli({"integrate", "file-type"}, {.environment = environment});
    EXPECT_EQ(run.err, "");
    EXPECT_FALSE(exists(home / "data/nemo/actions/veltrim.nemo_action"));
    EXPECT_FALSE(exists(home / "home/Desktop/Вельтрим.desktop"));
    EXPECT_TRUE(exists(home / "data/applications/io.github.veltrim.Veltrim.desktop"));

    // A list of default programs that the desktop cannot read is left as it is, and said so.
    TempDir other;
    writeFile(other / "config/mimeapps.list", "text/plain=editor.desktop\n");
    run = runCli({"integrate", "file-type"}, {.environment = {{"HOME", other / "home"},
                                                              {"XDG_DATA_HOME", other / "data"},
                                                              {"XDG_CONFIG_HOME", other / "config"}}});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "veltrim-cli: error: Список программ по умолчанию \"" + (other / "config/mimeapps.list")
                           + "\" не читается рабочим столом; тип файлов не назначен.\n");
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(readFile(other / "config/mimeapps.list"), "text/plain=editor.desktop\n");
    EXPECT_FALSE(exists(other / "data"));
}

// veltrim-cli links no GIO: the launcher's trust mark is set by the gio program, given the link's
// path as an argument of its own, and a missing gio is said.
TEST(Cli, IntegrateMarksTheLauncherThroughGio)
{
    TempDir home;
    const std::string tools = home / "tools";
    fs::create_directories(tools);
    // A gio that records its arguments, one line each.
    writeFile(tools + "/gio", "#!/bin/sh\nfor a in \"$@\"; do echo \"$a\"; done >> \"$0.log\"\n");
    ::chmod((tools + "/gio").c_str(), 0755);
    const std::string link = home / "home/Desktop/Вельтрим.desktop";
    struct Case {
        std::string path;
        std::string err;
    };
    const Case cases[] = {
        {tools, ""},
        {home / "no tools",
         "veltrim-cli: hint: программы gio нет, поэтому ярлык не отмечен как доверенный: рабочий стол спросит, "
         "запускать ли его\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        const CliRun run =
            runCli({"integrate", "shortcut"}, {.environment = {{"HOME", home / "home"},
                                                               {"XDG_DATA_HOME", home / "data"},
                                                               {"XDG_CONFIG_HOME", home / "config"},
                                                               {"XDG_DATA_DIRS", home / "system data"},
                                                               {"XDG_CONFIG_DIRS", home / "system config"},
                                                               {"PATH", c.path}}});
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.err, c.err);
        EXPECT_EQ(run.out, "Ярлык программы на рабочем столе создан\n");
    }
    // The checksum by which Xfce trusts the launcher, from libgcrypt.
    const std::string content = readFile(link);
    unsigned char digest[32];
    gcry_md_hash_buffer(GCRY_MD_SHA256, digest, content.data(), content.size());
    std::string sum;
    for (const unsigned char byte : digest) {
        sum += "0123456789abcdef"[byte >> 4];
        sum += "0123456789abcdef"[byte & 15];
    }
    EXPECT_EQ(readFile(tools + "/gio.log"), "set\n" + link
                                                + "\nmetadata::trusted\ntrue\n"
                                                  "set\n"
                                                + link + "\nmetadata::xfce-exe-checksum\n" + sum + "\n");
}
