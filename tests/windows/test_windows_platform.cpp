// What the Windows backend of the OS layer promises beyond the portable tests: files held with no
// sharing, Cyrillic names through the UTF-16 interface, the system's lexical paths and stored long
// names, links and junctions never followed, names that differ in letter case only reaching one file.
#include "files/Batch.h"
#include "files/CipherFile.h"
#include "files/Collection.h"
#include "files/PathRules.h"
#include "files/TreeRemoval.h"
#include "files/Wipe.h"
#include "platform/Directory.h"
#include "platform/Error.h"
#include "platform/FileOpen.h"
#include "platform/FileSet.h"
#include "platform/Paths.h"
#include "platform/windows/WideText.h"
#include "platform/windows/WinApi.h"
#include "support/CaseInsensitiveBatch.h"
#include "support/RecordedBatch.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>

using namespace veltrim;
using test::decryptedContent;
using test::exists;
using test::readFile;
using test::TempDir;
using test::writeFile;
namespace fs = std::filesystem;

namespace {

// Another program's handle on a file, with the sharing it grants.
class OtherHandle {
public:
    OtherHandle(const std::string& path, DWORD access, DWORD share)
        : m_handle(::CreateFileW(platform::Widen(path).c_str(), access, share, nullptr, OPEN_EXISTING,
                                 FILE_FLAG_BACKUP_SEMANTICS, nullptr))
    {
    }
    ~OtherHandle()
    {
        if (m_handle != INVALID_HANDLE_VALUE) {
            ::CloseHandle(m_handle);
        }
    }
    OtherHandle(const OtherHandle&) = delete;
    OtherHandle& operator=(const OtherHandle&) = delete;
    bool open() const { return m_handle != INVALID_HANDLE_VALUE; }

private:
    HANDLE m_handle;
};

DWORD lastErrorOfOpen(const std::string& path, DWORD access)
{
    OtherHandle other(path, access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE);
    return other.open() ? ERROR_SUCCESS : ::GetLastError();
}

} // namespace

TEST(WindowsPaths, AreResolvedLexicallyAsTheSystemDoes)
{
    // clang-format off
    const std::pair<std::string, std::string> absolute[] = {
        {"C:\\Users\\..\\Temp\\.\\a.txt",   "C:\\Temp\\a.txt"},
        {"C:/Мои документы//файл.txt",       "C:\\Мои документы\\файл.txt"},
        {"C:\\dir\\",                        "C:\\dir\\"},
        {"\\\\server\\share\\a\\..\\b",      "\\\\server\\share\\b"},
        {"\\\\?\\C:\\long\\path",            "C:\\long\\path"},
    };
    // clang-format on
    for (const auto& [input, expected] : absolute) {
        EXPECT_EQ(platform::AbsolutePath(input), expected) << input;
    }
    EXPECT_EQ(platform::AbsolutePath("b\\c.txt", "D:\\base"), "D:\\base\\b\\c.txt");
    EXPECT_EQ(platform::AbsolutePath("\\rooted", "D:\\base"), "D:\\rooted");

    EXPECT_EQ(platform::ShownPath("C:\\dir\\"), "C:\\dir");
    EXPECT_EQ(platform::ShownPath("C:\\"), "C:\\"); // "C:" alone would mean the drive's current folder
    EXPECT_EQ(platform::ExcludeTrailingSeparator("\\\\server\\share\\"), "\\\\server\\share\\");
    EXPECT_EQ(platform::DirectoryPart("C:\\dir\\file.txt"), "C:\\dir\\");
    EXPECT_EQ(platform::DirectoryPart("C:/dir/file.txt"), "C:/dir/");
    EXPECT_EQ(platform::IncludeTrailingSeparator("C:\\dir"), "C:\\dir\\");
    EXPECT_EQ(files::StripCipheredExtension("C:\\Мои\\отчёт.doc.ciphered"), "C:\\Мои\\отчёт.doc");
}

TEST(WindowsPaths, RunningProgramIsAnAbsoluteExe)
{
    const std::string program = platform::RunningProgramPath();
    ASSERT_GE(program.size(), 4u);
    EXPECT_EQ(program.substr(program.size() - 4), ".exe");
    EXPECT_EQ(platform::AbsolutePath(program), program);
}

// Names that Win32 paths cannot reach ("CON", a trailing dot) and paths beyond MAX_PATH still work,
// because the system is given the "\\?\" form; a wipe tells the same of where such a file lay as
// of a file with a short name beside them.
TEST(WindowsPaths, ReservedNamesAndLongPathsAreOrdinaryFiles)
{
    TempDir dir;
    writeFile(dir / "short.txt", "data");
    const platform::WipeReach shortReach = files::WipeFile(dir / "short.txt");
    // All under one folder that the program removes itself: the standard library cannot.
    const std::string top = dir / "x";
    ASSERT_TRUE(::CreateDirectoryW(platform::SystemPath(top).c_str(), nullptr));
    std::string deep = top;
    while (deep.size() < 300) {
        deep += "\\каталог с длинным именем";
        ASSERT_TRUE(::CreateDirectoryW(platform::SystemPath(deep).c_str(), nullptr)) << deep.size();
    }
    for (const std::string& plain : {top + "\\CON", top + "\\trailing dot.", deep + "\\файл.txt"}) {
        SCOPED_TRACE(plain);
        {
            platform::FileIdentity none{};
            platform::AtomicOutput out(plain, none);
            out.stream().Write("data", 4);
            out.Commit();
        }
        files::EncryptFile(plain, plain + ".ciphered", "пароль");
        files::DecryptFile(plain + ".ciphered", plain + ".back", "пароль");
        EXPECT_EQ(files::WipeFile(plain + ".ciphered"), shortReach);
        platform::FileIdentity identity;
        EXPECT_EQ(platform::OpenInputFile(plain + ".back", &identity).Size(), 4);
        EXPECT_FALSE(platform::StatusAt(plain + ".ciphered").has_value());
    }
    EXPECT_TRUE(files::RemoveDirectoryTree(top).empty());
    EXPECT_FALSE(platform::StatusAt(top).has_value());
}

// The input, the output and a file being wiped are held with no sharing: another program can
// neither open nor delete them meanwhile.
TEST(WindowsFiles, HeldFilesAreSharedWithNobody)
{
    TempDir dir;
    writeFile(dir / "in.txt", "plain");
    {
        platform::FileIdentity identity;
        const platform::FileStream input = platform::OpenInputFile(dir / "in.txt", &identity);
        EXPECT_EQ(lastErrorOfOpen(dir / "in.txt", GENERIC_READ), ERROR_SHARING_VIOLATION);
        EXPECT_FALSE(::DeleteFileW(platform::Widen(dir / "in.txt").c_str()));
        EXPECT_EQ(::GetLastError(), ERROR_SHARING_VIOLATION);
    }
    {
        platform::FileIdentity identity;
        const platform::FileToWipe wiped = platform::OpenFileForWipe(dir / "in.txt", identity);
        EXPECT_EQ(lastErrorOfOpen(dir / "in.txt", GENERIC_READ), ERROR_SHARING_VIOLATION);
    }
    // Already held by another program: the sharing violation is the reason given.
    const OtherHandle other(dir / "in.txt", GENERIC_READ, FILE_SHARE_READ);
    ASSERT_TRUE(other.open());
    try {
        files::EncryptFile(dir / "in.txt", dir / "in.txt.ciphered", "p");
        FAIL() << "encrypted a file held by another program";
    } catch (const Error& e) {
        EXPECT_EQ(e.code(), ERROR_SHARING_VIOLATION);
        EXPECT_NE(std::string(e.what()).find("Cannot open file \"" + (dir / "in.txt") + "\". "), std::string::npos)
            << std::string(e.what());
    }
    EXPECT_THROW(files::WipeFile(dir / "in.txt"), Error);
    EXPECT_EQ(readFile(dir / "in.txt"), "plain");
    EXPECT_FALSE(exists(dir / "in.txt.ciphered"));
}

// An unfinished output leaves neither a temporary nor a changed destination; a destination held
// by another program is not replaced.
TEST(WindowsFiles, UnfinishedOrRefusedOutputsLeaveNothing)
{
    TempDir dir;
    writeFile(dir / "dest.txt", "old");
    platform::FileIdentity none{};
    {
        platform::AtomicOutput out(dir / "dest.txt", none);
        out.stream().Write("new", 3);
    }
    EXPECT_EQ(readFile(dir / "dest.txt"), "old");
    {
        const OtherHandle other(dir / "dest.txt", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE);
        ASSERT_TRUE(other.open());
        EXPECT_THROW(platform::AtomicOutput(dir / "dest.txt", none), Error);
    }
    {
        platform::AtomicOutput out(dir / "dest.txt", none);
        out.stream().Write("new", 3);
        out.Commit();
    }
    EXPECT_EQ(readFile(dir / "dest.txt"), "new");
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir.path())) {
        names.push_back(test::utf8Path(entry.path().filename()));
    }
    EXPECT_EQ(names, std::vector<std::string>{"dest.txt"});
}

// A destination found absent is renamed to without replacing: a file that takes the name before
// Commit, under any spelling, is replaced only when the output may replace it.
TEST(WindowsFiles, ANameTakenBeforeCommitIsReplacedOnlyWhereAllowed)
{
    struct Case {
        const char* what;
        bool keepExisting;
        bool takenByTheBatch; // another output of the same batch, else another program
        const char* takenAs;
        bool replaced;
    };
    const Case cases[] = {
        {"another program's file", false, false, "out.txt", true},
        {"another program's file, kept", true, false, "OUT.TXT", false},
        {"the batch's file under another spelling", false, true, "OUT.TXT", false},
    };
    const platform::FileIdentity none{};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        platform::FileSet batch;
        const platform::OutputGuard guard{c.keepExisting, &batch};
        {
            platform::AtomicOutput out(dir / "out.txt", none, platform::PathCheck::Needed, guard);
            out.stream().Write("new", 3);
            if (c.takenByTheBatch) {
                platform::AtomicOutput other(dir / c.takenAs, none, platform::PathCheck::Needed, guard);
                other.stream().Write("other", 5);
                other.Commit();
            } else {
                writeFile(dir / c.takenAs, "other");
            }
            if (c.replaced) {
                out.Commit();
            } else if (c.takenByTheBatch) {
                EXPECT_THROW(out.Commit(), platform::InTheWay);
            } else {
                EXPECT_THROW(out.Commit(), Error);
            }
        }
        EXPECT_EQ(readFile(dir / "out.txt"), c.replaced ? "new" : "other");
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(dir.path())) {
            names.push_back(test::utf8Path(entry.path().filename()));
        }
        EXPECT_EQ(names, std::vector<std::string>{c.takenAs});
    }
}

TEST(WindowsFiles, OutputIsNeverTheInput)
{
    TempDir dir;
    writeFile(dir / "same.txt", "keep");
    ASSERT_TRUE(::CreateHardLinkW(platform::Widen(dir / "hard.txt").c_str(), platform::Widen(dir / "same.txt").c_str(),
                                  nullptr));
    for (const std::string& destination : {dir / "same.txt", dir / "SAME.TXT", dir / "hard.txt"}) {
        SCOPED_TRACE(destination);
        EXPECT_THROW(files::EncryptFile(dir / "same.txt", destination, "p"), Error);
        EXPECT_EQ(readFile(dir / "same.txt"), "keep");
    }
}

// A Cyrillic tree is collected, encrypted, decrypted and removed with its names intact.
TEST(WindowsFiles, CyrillicTreesRoundTrip)
{
    TempDir dir;
    const std::string root = dir / "Мои документы";
    const std::vector<std::string> names = {"отчёт.txt", "Ёлка\\ёж.doc", "Ёлка\\Глубже\\№1.bin", "plain.txt"};
    for (const auto& name : names) {
        writeFile(root + "\\" + name, "содержимое " + name);
    }
    files::FileCount = 0;
    files::CollectFiles(root, "*.*", true, [](const std::string& failure) { ADD_FAILURE() << failure; });
    std::set<std::string> collected;
    for (int i = 0; i < files::FileCount; ++i) {
        collected.insert(files::FileList[static_cast<std::size_t>(i)].path);
    }
    std::set<std::string> expected;
    for (const auto& name : names) {
        expected.insert(root + "\\" + name);
    }
    ASSERT_EQ(collected, expected);
    for (const auto& path : collected) {
        files::EncryptFile(path, files::EncryptedName(path), "Пароль №1 Ёж");
        files::WipeFile(path);
        files::DecryptFile(files::EncryptedName(path), path, "Пароль №1 Ёж");
        files::WipeFile(files::EncryptedName(path));
    }
    for (const auto& name : names) {
        EXPECT_EQ(readFile(root + "\\" + name), "содержимое " + name);
    }
    EXPECT_TRUE(files::RemoveDirectoryTree(root, files::RegularFiles::Delete).empty());
    EXPECT_FALSE(exists(root));
}

// RestoreLongName gives the names as the folders store them: letter case, and the long name of a
// short (8.3) alias where the file system keeps one.
TEST(WindowsFiles, RestoreLongNameGivesTheStoredNames)
{
    TempDir dir;
    writeFile(dir / "Длинное имя папки\\Файл с длинным именем.txt", "x");
    const std::string stored = dir / "Длинное имя папки\\Файл с длинным именем.txt";
    EXPECT_EQ(files::RestoreLongName(dir / "длинное ИМЯ папки\\файл С ДЛИННЫМ именем.txt"), stored);
    EXPECT_EQ(files::RestoreLongName(dir / "Длинное имя папки\\нет такого.txt"),
              dir / "Длинное имя папки\\нет такого.txt");

    wchar_t shortPath[1024] = {};
    const DWORD length = ::GetShortPathNameW(platform::Widen(stored).c_str(), shortPath, 1024);
    if (length > 0 && length < 1024 && platform::Narrow(shortPath) != stored) {
        EXPECT_EQ(files::RestoreLongName(platform::Narrow(shortPath)), stored);
    }
}

// Links and junctions inside a tree are neither followed nor collected; what they lead to stays.
TEST(WindowsFiles, LinksInATreeLeadNowhere)
{
    TempDir outside;
    writeFile(outside / "keep.txt", "outside");
    TempDir tree;
    writeFile(tree / "own.txt", "inside");
    constexpr DWORD kUnprivileged = SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE;
    if (!::CreateSymbolicLinkW(platform::Widen(tree / "link.dir").c_str(), outside.path().c_str(),
                               SYMBOLIC_LINK_FLAG_DIRECTORY | kUnprivileged)) {
        GTEST_SKIP() << "no symbolic links here (developer mode off?): error " << ::GetLastError();
    }
    ASSERT_TRUE(::CreateSymbolicLinkW(platform::Widen(tree / "link.txt").c_str(),
                                      platform::Widen(outside / "keep.txt").c_str(), kUnprivileged));

    files::FileCount = 0;
    files::CollectFiles(test::utf8Path(tree.path()), "*.*", true, [](const std::string&) {});
    ASSERT_EQ(files::FileCount, 1);
    EXPECT_EQ(files::FileList[0].path, tree / "own.txt");

    EXPECT_THROW(files::WipeFile(tree / "link.txt"), Error);
    EXPECT_TRUE(files::RemoveDirectoryTree(test::utf8Path(tree.path())).empty());
    EXPECT_EQ(readFile(outside / "keep.txt"), "outside");
}

// "Report" encrypted gives "Report.ciphered", which is "report.ciphered", another source of the same
// batch; "A.ciphered" and "a.ciphered.ciphered" decrypt to one file. Neither copy may replace the
// other file, and a source without its copy is never destroyed.
TEST(WindowsFiles, CopiesNeverReplaceFilesOfTheBatchUnderAnotherLetterCase)
{
    TempDir dir;
    test::ExpectCopiesNeverReplaceFilesOfTheBatch([&](const std::string& name) { return dir / name; }, false);
}
