// The Windows desktop integration read back through the system's own interfaces: the registry keys
// of the file type and the Explorer menu entry under the per-user classes, the shell link on the
// desktop, and the program associated with a file type, started and waited for. Everything here
// runs in the private wine prefix of the test run.
#include "files/CipherFile.h"
#include "files/OpenDecrypted.h"
#include "files/PathRules.h"
#include "platform/Error.h"
#include "platform/FileInUse.h"
#include "platform/Paths.h"
#include "platform/windows/WideText.h"
#include "platform/windows/WinApi.h"
#include "shell/AssociatedProgram.h"
#include "shell/FileType.h"
#include "shell/MenuEntry.h"
#include "shell/Shortcut.h"
#include "startup/Startup.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <aclapi.h>
#include <objbase.h>
#include <objidl.h>
#include <shlobj.h>

#include <filesystem>
#include <optional>
#include <set>
#include <vector>

using namespace veltrim;
using test::exists;
using test::readFile;
using test::TempDir;
using test::writeFile;

namespace {

const std::wstring kClasses = L"Software\\Classes\\";

// What a test finds at one key: whether it exists, its default value, its values and subkeys.
struct KeyState {
    bool exists = false;
    std::optional<std::string> defaultValue;
    DWORD values = 0;
    std::set<std::string> subkeys;
};

KeyState readKey(HKEY root, const std::wstring& path)
{
    KeyState state;
    HKEY key = nullptr;
    if (::RegOpenKeyExW(root, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) {
        return state;
    }
    state.exists = true;
    DWORD type = 0;
    DWORD bytes = 0;
    if (::RegQueryValueExW(key, nullptr, nullptr, &type, nullptr, &bytes) == ERROR_SUCCESS && type == REG_SZ) {
        std::wstring text(bytes / sizeof(wchar_t), L'\0');
        ::RegQueryValueExW(key, nullptr, nullptr, &type, reinterpret_cast<BYTE*>(text.data()), &bytes);
        text.resize(wcsnlen(text.c_str(), text.size()));
        state.defaultValue = platform::Narrow(text);
    }
    DWORD subkeys = 0;
    ::RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, &subkeys, nullptr, nullptr, &state.values, nullptr, nullptr,
                       nullptr, nullptr);
    for (DWORD i = 0; i < subkeys; ++i) {
        wchar_t name[256];
        DWORD length = 256;
        if (::RegEnumKeyExW(key, i, name, &length, nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS) {
            state.subkeys.insert(platform::Narrow(std::wstring(name, length)));
        }
    }
    ::RegCloseKey(key);
    return state;
}

KeyState userClass(const std::string& path)
{
    return readKey(HKEY_CURRENT_USER, kClasses + platform::Widen(path));
}

void setValue(HKEY root, const std::wstring& path, const wchar_t* name, const std::wstring& value)
{
    ASSERT_EQ(::RegSetKeyValueW(root, path.c_str(), name, REG_SZ, value.c_str(),
                                static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t))),
              ERROR_SUCCESS);
}

void setUserClass(const std::string& path, const std::string& value, const wchar_t* name = nullptr)
{
    setValue(HKEY_CURRENT_USER, kClasses + platform::Widen(path), name, platform::Widen(value));
}

// Gives the key back its inherited rights, so that it can go.
void unlock(const std::wstring& path)
{
    HKEY key = nullptr;
    if (::RegOpenKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, WRITE_DAC, &key) == ERROR_SUCCESS) {
        ::SetSecurityInfo(key, SE_REGISTRY_KEY, DACL_SECURITY_INFORMATION | UNPROTECTED_DACL_SECURITY_INFORMATION,
                          nullptr, nullptr, nullptr, nullptr);
        ::RegCloseKey(key);
    }
}

void removeUserClass(const std::string& path)
{
    const std::wstring full = kClasses + platform::Widen(path);
    unlock(full);
    ::RegDeleteTreeW(HKEY_CURRENT_USER, full.c_str());
}

// Creates the key, or takes the one there, with rights to read it, to change those rights and to
// delete it (or with `rights`), but not to write below it: the state of a key that belongs to
// someone else.
void createLocked(const std::string& path, DWORD rights = KEY_READ | WRITE_DAC | DELETE)
{
    HKEY key = nullptr;
    ASSERT_EQ(::RegCreateKeyExW(HKEY_CURRENT_USER, (kClasses + platform::Widen(path)).c_str(), 0, nullptr, 0,
                                KEY_ALL_ACCESS, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    EXPLICIT_ACCESSW access{};
    access.grfAccessPermissions = rights;
    access.grfAccessMode = SET_ACCESS;
    access.grfInheritance = NO_INHERITANCE;
    access.Trustee.TrusteeForm = TRUSTEE_IS_NAME;
    access.Trustee.TrusteeType = TRUSTEE_IS_WELL_KNOWN_GROUP;
    wchar_t everyone[] = L"EVERYONE";
    access.Trustee.ptstrName = everyone;
    PACL acl = nullptr;
    ASSERT_EQ(::SetEntriesInAclW(1, &access, nullptr, &acl), ERROR_SUCCESS);
    const DWORD status =
        ::SetSecurityInfo(key, SE_REGISTRY_KEY, DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION,
                          nullptr, nullptr, acl, nullptr);
    ::LocalFree(acl);
    ::RegCloseKey(key);
    ASSERT_EQ(status, ERROR_SUCCESS);
}

const std::string kProgram = "C:\\Program Files\\Вельтрим 2\\veltrim.exe";

void registerAll(const std::string& program)
{
    shell::RegisterFileType("ciphered", program);
    shell::SetMenuEntry(startup::kMenuKeyName, startup::kMenuCaption, shell::BuildMenuCommand(program), true);
}

void removeAll()
{
    shell::UnregisterFileType("ciphered", "open");
    shell::SetMenuEntry(startup::kMenuKeyName, startup::kMenuCaption, shell::BuildMenuCommand(kProgram), false);
}

class WindowsRegistry : public ::testing::Test {
protected:
    void SetUp() override { clean(); }
    void TearDown() override { clean(); }

private:
    static void clean()
    {
        for (const char* key : {".ciphered", "cipheredfile", "handfile", "*", "Directory"}) {
            removeUserClass(key);
        }
    }
};

// The keys of the file type and the menu entry, with their default values and subkeys.
struct ExpectedKey {
    const char* path;
    std::optional<std::string> defaultValue;
    std::set<std::string> subkeys;
};

const std::string kMenuCommand = "\"C:\\Program Files\\Вельтрим 2\\veltrim.exe\" %1";

std::vector<ExpectedKey> registeredKeys()
{
    // clang-format off
    return {
        {".ciphered",                           "cipheredfile",               {}},
        {"cipheredfile",                        std::nullopt,                 {"DefaultIcon", "shell"}},
        {"cipheredfile\\DefaultIcon",           kProgram + ",0",              {}},
        {"cipheredfile\\shell",                 std::nullopt,                 {"open"}},
        {"cipheredfile\\shell\\open",           std::nullopt,                 {"command"}},
        {"cipheredfile\\shell\\open\\command",  "\"" + kProgram + "\" \"%1\"", {}},
        {"*\\shell\\Korvani_2",                 startup::kMenuCaption,        {"Command"}},
        {"*\\shell\\Korvani_2\\Command",        kMenuCommand,                 {}},
        {"Directory\\shell\\Korvani_2",         startup::kMenuCaption,        {"Command"}},
        {"Directory\\shell\\Korvani_2\\Command", kMenuCommand,                {}},
    };
    // clang-format on
}

} // namespace

// Registering twice leaves the one set of keys, each with its one default value.
TEST_F(WindowsRegistry, RegisteringWritesEveryKeyAndValueOnce)
{
    registerAll(kProgram);
    registerAll(kProgram);
    for (const auto& expected : registeredKeys()) {
        SCOPED_TRACE(expected.path);
        const KeyState key = userClass(expected.path);
        ASSERT_TRUE(key.exists);
        EXPECT_EQ(key.defaultValue, expected.defaultValue);
        EXPECT_EQ(key.values, expected.defaultValue ? 1u : 0u);
        EXPECT_EQ(key.subkeys, expected.subkeys);
    }
}

TEST_F(WindowsRegistry, RemovalTakesOnlyWhatWasWritten)
{
    // Keys and values of other programs on the same paths.
    setUserClass(".ciphered", "application/x-other", L"Content Type");
    setUserClass("cipheredfile\\shell\\print\\command", "printer");
    setUserClass("*\\shell\\Other", "other");
    setUserClass("Directory\\shell\\Other\\command", "other");
    registerAll(kProgram);
    removeAll();

    for (const char* gone : {"cipheredfile\\DefaultIcon", "cipheredfile\\shell\\open", "*\\shell\\Korvani_2",
                             "Directory\\shell\\Korvani_2"}) {
        EXPECT_FALSE(userClass(gone).exists) << gone;
    }
    // clang-format off
    const std::pair<const char*, std::optional<std::string>> kept[] = {
        {".ciphered",                          "cipheredfile"},
        {"cipheredfile",                       std::nullopt},
        {"cipheredfile\\shell",                std::nullopt},
        {"cipheredfile\\shell\\print\\command", "printer"},
        {"*\\shell\\Other",                    "other"},
        {"Directory\\shell\\Other\\command",   "other"},
    };
    // clang-format on
    for (const auto& [path, value] : kept) {
        SCOPED_TRACE(path);
        const KeyState key = userClass(path);
        EXPECT_TRUE(key.exists);
        EXPECT_EQ(key.defaultValue, value);
    }
    EXPECT_EQ(userClass(".ciphered").values, 2u);
}

// The keys on the way to the menu entry go with it when it left them empty, and stay where anything
// else is in them.
TEST_F(WindowsRegistry, RemovalLeavesNoEmptyKeyOnTheWay)
{
    registerAll(kProgram);
    removeAll();
    for (const char* gone : {"*\\shell", "*", "Directory\\shell", "Directory"}) {
        EXPECT_FALSE(userClass(gone).exists) << gone;
    }

    setUserClass("*", "1", L"AlwaysShowExt");
    setUserClass("Directory\\shell", "Other");
    registerAll(kProgram);
    removeAll();
    EXPECT_FALSE(userClass("*\\shell").exists);
    EXPECT_EQ(userClass("*").values, 1u);
    EXPECT_EQ(userClass("Directory\\shell").defaultValue, "Other");
}

// The class is the one the extension names, also when someone else wrote it; with none, nothing
// below the classes' top level is touched.
TEST_F(WindowsRegistry, RemovalFollowsTheExtensionsClass)
{
    setUserClass(".ciphered", "handfile");
    setUserClass("handfile\\DefaultIcon", "C:\\x.exe,0");
    setUserClass("handfile\\shell\\open\\command", "C:\\x.exe \"%1\"");
    setUserClass("handfile\\shell\\edit\\command", "C:\\x.exe \"%1\"");
    shell::UnregisterFileType("ciphered", "open");
    EXPECT_FALSE(userClass("handfile\\DefaultIcon").exists);
    EXPECT_FALSE(userClass("handfile\\shell\\open").exists);
    EXPECT_TRUE(userClass("handfile\\shell\\edit\\command").exists);

    removeUserClass(".ciphered");
    removeUserClass("handfile");
    removeAll();
    const KeyState extension = userClass(".ciphered");
    EXPECT_TRUE(extension.exists);
    EXPECT_EQ(extension.values, 0u);
    for (const char* absent : {"cipheredfile", "DefaultIcon", "shell\\open", "*\\shell\\Korvani_2"}) {
        EXPECT_FALSE(userClass(absent).exists) << absent;
    }
}

// A key that cannot be written stops the work at its step with the error of that step; what came
// before stays.
TEST_F(WindowsRegistry, KeyThatCannotBeWrittenStopsAtItsStep)
{
    struct Case {
        const char* locked;
        bool menu;
        const char* error;
        std::vector<const char*> written;
        std::vector<const char*> notWritten;
    };
    // clang-format off
    const Case cases[] = {
        {".ciphered",                 false, "Failed to set data for ''",    {},                               {"cipheredfile"}},
        {"cipheredfile",              false, "Failed to create key cipheredfile", {".ciphered"},               {"cipheredfile\\DefaultIcon", "cipheredfile\\shell"}},
        {"cipheredfile\\DefaultIcon", false, "Failed to set data for ''",    {".ciphered"},                    {"cipheredfile\\shell"}},
        {"*\\shell\\Korvani_2",       true,  "Failed to set data for ''",    {},                               {"*\\shell\\Korvani_2\\Command", "Directory\\shell\\Korvani_2"}},
        {"Directory\\shell\\Korvani_2", true, "Failed to set data for ''",   {"*\\shell\\Korvani_2\\Command"}, {"Directory\\shell\\Korvani_2\\Command"}},
    };
    // clang-format on
    for (const auto& c : cases) {
        SCOPED_TRACE(c.locked);
        createLocked(c.locked);
        try {
            if (c.menu) {
                shell::SetMenuEntry(startup::kMenuKeyName, startup::kMenuCaption, kMenuCommand, true);
            } else {
                shell::RegisterFileType("ciphered", kProgram);
            }
            ADD_FAILURE() << "no error";
        } catch (const Error& e) {
            EXPECT_STREQ(e.what(), c.error);
        }
        for (const char* path : c.written) {
            EXPECT_TRUE(userClass(path).defaultValue.has_value()) << path;
        }
        for (const char* path : c.notWritten) {
            EXPECT_FALSE(userClass(path).exists) << path;
        }
        TearDown();
    }
}

namespace {

struct CliRun {
    DWORD status = 0;
    std::string output; // standard output and error together
};

// veltrim-cli.exe, built beside this program, run with `arguments`.
CliRun runCli(const std::string& arguments)
{
    CliRun run;
    TempDir dir;
    const std::string outputFile = dir / "output.txt";
    SECURITY_ATTRIBUTES inherited{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    const HANDLE output = ::CreateFileW(platform::Widen(outputFile).c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherited,
                                        CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    EXPECT_NE(output, INVALID_HANDLE_VALUE);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = ::GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = output;
    startup.hStdError = output;
    const std::string cli = platform::DirectoryPart(platform::RunningProgramPath()) + "veltrim-cli.exe";
    std::wstring commandLine = platform::Widen("\"" + cli + "\" " + arguments);
    PROCESS_INFORMATION process{};
    const bool started =
        ::CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &process);
    ::CloseHandle(output);
    EXPECT_TRUE(started) << cli;
    if (started) {
        EXPECT_EQ(::WaitForSingleObject(process.hProcess, 60000), WAIT_OBJECT_0);
        ::GetExitCodeProcess(process.hProcess, &run.status);
        ::CloseHandle(process.hThread);
        ::CloseHandle(process.hProcess);
    }
    run.output = readFile(outputFile);
    return run;
}

} // namespace

// Rights that keep a key from going: without DELETE on Windows, and without the listing of its
// subkeys that wine's removal of a tree needs (wine lets the key's owner delete it whatever its
// rights say).
constexpr DWORD kUndeletable = KEY_QUERY_VALUE | READ_CONTROL | WRITE_DAC;

// Whether the key is there, also one that cannot be listed.
bool keyExists(const std::string& path)
{
    HKEY key = nullptr;
    if (::RegOpenKeyExW(HKEY_CURRENT_USER, (kClasses + platform::Widen(path)).c_str(), 0, KEY_QUERY_VALUE, &key)
        != ERROR_SUCCESS) {
        return false;
    }
    ::RegCloseKey(key);
    return true;
}

// A key that cannot be removed ends the removal at its step with the system's reason; what came
// before it is gone and what comes after stays. A key that is not there is no failure.
TEST_F(WindowsRegistry, KeyThatCannotBeRemovedStopsAtItsStep)
{
    struct Case {
        const char* locked;
        bool menu;
        const char* key; // named in the error
        std::vector<const char*> removed;
        std::vector<const char*> kept;
    };
    // clang-format off
    const Case cases[] = {
        {"cipheredfile\\DefaultIcon",           false, "cipheredfile\\DefaultIcon",      {},                            {"cipheredfile\\shell\\open\\command"}},
        {"cipheredfile\\shell\\open\\command", false, "cipheredfile\\shell\\open",      {"cipheredfile\\DefaultIcon"}, {}},
        {"*\\shell\\Korvani_2\\Command",       true,  "*\\shell\\Korvani_2",           {},                            {"Directory\\shell\\Korvani_2\\Command"}},
        {"Directory\\shell\\Korvani_2",         true,  "Directory\\shell\\Korvani_2",   {"*\\shell\\Korvani_2"},       {}},
    };
    // clang-format on
    for (const auto& c : cases) {
        SCOPED_TRACE(c.locked);
        registerAll(kProgram);
        createLocked(c.locked, kUndeletable);
        try {
            if (c.menu) {
                shell::SetMenuEntry(startup::kMenuKeyName, startup::kMenuCaption, kMenuCommand, false);
            } else {
                shell::UnregisterFileType("ciphered", "open");
            }
            ADD_FAILURE() << "no error";
        } catch (const Error& e) {
            EXPECT_EQ(e.what(),
                      "Failed to delete key " + std::string(c.key) + ". " + SystemErrorText(ERROR_ACCESS_DENIED));
            EXPECT_EQ(e.code(), ERROR_ACCESS_DENIED);
        }
        EXPECT_TRUE(keyExists(c.locked));
        for (const char* path : c.removed) {
            EXPECT_FALSE(userClass(path).exists) << path;
        }
        for (const char* path : c.kept) {
            EXPECT_TRUE(userClass(path).defaultValue.has_value()) << path;
        }
        unlock(kClasses + platform::Widen(c.locked));
        TearDown();
    }
    // Nothing registered: nothing to fail on.
    EXPECT_NO_THROW(removeAll());
    EXPECT_NO_THROW(removeAll());
}

// veltrim-cli integrate --remove tells the failure with its reason, and its status says so.
TEST_F(WindowsRegistry, CliRemovalThatFailsSaysWhyAndFails)
{
    registerAll(kProgram);
    createLocked("cipheredfile\\DefaultIcon", kUndeletable);
    const CliRun run = runCli("integrate --remove");
    EXPECT_EQ(run.status, 1u);
    EXPECT_NE(run.output.find("veltrim-cli: error: Failed to delete key cipheredfile\\DefaultIcon. "
                              + SystemErrorText(ERROR_ACCESS_DENIED)),
              std::string::npos)
        << run.output;
    EXPECT_EQ(run.output.find("Расширение удалено"), std::string::npos) << run.output;
    EXPECT_TRUE(userClass("*\\shell\\Korvani_2").exists);

    unlock(kClasses + L"cipheredfile\\DefaultIcon");
    TearDown();
    registerAll(kProgram);
    EXPECT_EQ(runCli("integrate --remove file-type menu").status, 0u);
    EXPECT_FALSE(userClass("cipheredfile\\DefaultIcon").exists);
    EXPECT_FALSE(userClass("*\\shell\\Korvani_2").exists);
}

// A double quote would end the quoted program path early and "%" is the shell's placeholder: such
// a path is refused before anything is written.
TEST_F(WindowsRegistry, ProgramPathThatWouldChangeTheCommandIsRefused)
{
    for (const std::string program : {"C:\\100%1\\veltrim.exe", "C:\\a\"b\\veltrim.exe", "C:\\%USERPROFILE%\\v.exe"}) {
        SCOPED_TRACE(program);
        const char sign = program.find('%') != std::string::npos ? '%' : '"';
        for (const bool menu : {false, true}) {
            try {
                if (menu) {
                    shell::SetMenuEntry(startup::kMenuKeyName, startup::kMenuCaption, shell::BuildMenuCommand(program),
                                        true);
                } else {
                    shell::RegisterFileType("ciphered", program);
                }
                ADD_FAILURE() << "accepted";
            } catch (const Error& e) {
                EXPECT_NE(std::string(e.what()).find(std::string("символ «") + sign + "»"), std::string::npos)
                    << e.what();
            }
        }
        EXPECT_FALSE(userClass(".ciphered").exists);
        EXPECT_FALSE(userClass("*\\shell\\Korvani_2").exists);
    }
}

namespace {

struct LinkProperties {
    std::string target; // the UTF-16 path
    std::string ansiTarget; // the ANSI path, read in the system's code page and made long again
    std::string arguments;
    std::string workingDirectory;
    std::string description;
    bool hasItemList = false;
};

// The link as its bytes say, read by the layout of shell link files; every field checked on the way.
LinkProperties loadLink(const std::string& file)
{
    LinkProperties properties;
    const std::string bytes = readFile(file);
    const auto u32 = [&](std::size_t at) {
        EXPECT_LE(at + 4, bytes.size());
        std::uint32_t value = 0;
        for (int i = 3; i >= 0 && at + 4 <= bytes.size(); --i) {
            value = value << 8 | static_cast<unsigned char>(bytes[at + static_cast<std::size_t>(i)]);
        }
        return value;
    };
    const auto u16 = [&](std::size_t at) {
        return at + 2 <= bytes.size() ? static_cast<std::uint16_t>(static_cast<unsigned char>(bytes[at])
                                                                   | static_cast<unsigned char>(bytes[at + 1]) << 8)
                                      : std::uint16_t{0};
    };
    const auto wide = [&](std::size_t at, std::size_t count) {
        std::wstring text;
        for (std::size_t i = 0; i < count && at + 2 * i + 2 <= bytes.size(); ++i) {
            text.push_back(static_cast<wchar_t>(u16(at + 2 * i)));
        }
        return platform::Narrow(text);
    };
    const auto wideUntilZero = [&](std::size_t at) {
        std::size_t count = 0;
        while (at + 2 * count + 2 <= bytes.size() && u16(at + 2 * count) != 0) {
            ++count;
        }
        return wide(at, count);
    };
    EXPECT_GE(bytes.size(), 0x4Cu);
    if (bytes.size() < 0x4C) {
        return properties;
    }
    EXPECT_EQ(u32(0), 0x4Cu);
    EXPECT_EQ(bytes.substr(4, 16), std::string("\x01\x14\x02\x00\x00\x00\x00\x00\xC0\x00\x00\x00\x00\x00\x00\x46", 16));
    const std::uint32_t flags = u32(0x14);
    properties.hasItemList = (flags & 0x1) != 0;
    EXPECT_EQ(flags & 0x82, 0x82u) << "a location block and UTF-16 texts";
    std::size_t at = 0x4C;
    if (properties.hasItemList) {
        at += 2 + u16(at);
    }
    if ((flags & 0x2) != 0) {
        const std::size_t info = at;
        EXPECT_GE(u32(info + 4), 0x24u) << "the header has the UTF-16 path's offset";
        EXPECT_EQ(u32(info + 8) & 1, 1u);
        const std::size_t ansiAt = info + u32(info + 16);
        const std::string ansi = bytes.substr(ansiAt, bytes.find('\0', ansiAt) - ansiAt);
        const UINT codePage = [] {
            DWORD page = 0;
            ::GetLocaleInfoW(LOCALE_SYSTEM_DEFAULT, LOCALE_IDEFAULTANSICODEPAGE | LOCALE_RETURN_NUMBER,
                             reinterpret_cast<LPWSTR>(&page), sizeof page / sizeof(wchar_t));
            return static_cast<UINT>(page);
        }();
        std::wstring decoded(ansi.size(), L'\0');
        decoded.resize(static_cast<std::size_t>(::MultiByteToWideChar(codePage, MB_ERR_INVALID_CHARS, ansi.data(),
                                                                      static_cast<int>(ansi.size()), decoded.data(),
                                                                      static_cast<int>(decoded.size()))));
        std::wstring longPath(MAX_PATH, L'\0');
        longPath.resize(::GetLongPathNameW(decoded.c_str(), longPath.data(), MAX_PATH));
        properties.ansiTarget = platform::Narrow(longPath);
        properties.target = wideUntilZero(info + u32(info + 28));
        at += u32(info);
    }
    for (const auto& [flag, text] :
         {std::pair{0x4u, &properties.description}, std::pair{0x10u, &properties.workingDirectory},
          std::pair{0x20u, &properties.arguments}}) {
        if ((flags & flag) != 0) {
            *text = wide(at + 2, u16(at));
            at += 2 + 2 * std::size_t{u16(at)};
        }
    }
    EXPECT_EQ(u32(at), 0u) << "the end of the extra data";
    EXPECT_EQ(at + 4, bytes.size());
    return properties;
}

bool startsWithNoCase(const std::string& text, const std::string& start)
{
    return text.size() >= start.size()
           && ::CompareStringOrdinal(platform::Widen(text.substr(0, start.size())).c_str(), -1,
                                     platform::Widen(start).c_str(), -1, TRUE)
                  == CSTR_EQUAL;
}

} // namespace

// The link goes on the desktop of the prefix's user (drive C: is the prefix), named after the
// title, with the target, no arguments, no working directory and the description. Its paths do not
// depend on the code page of whoever reads them: the UTF-16 one is exact, and the ANSI one, in the
// system's code page or by the short name, leads to the same file; no item list holds another.
TEST(WindowsShortcut, IsWrittenOnTheDesktopAndLoadsBack)
{
    TempDir dir;
    std::filesystem::create_directory(test::fsPath(dir / "Программы"));
    const std::string target = dir / "Программы\\veltrim.exe";
    writeFile(target, "");
    const std::string link = shell::DesktopShortcutPath();
    EXPECT_TRUE(startsWithNoCase(shell::DesktopFolder(), "C:\\users\\")) << shell::DesktopFolder();
    EXPECT_EQ(link, shell::DesktopFolder() + "\\Вельтрим.lnk");

    for (int time = 0; time < 2; ++time) {
        shell::CreateShortcut(target, link, "", startup::kProgramDescription, "");
        const LinkProperties properties = loadLink(link);
        EXPECT_EQ(properties.target, target);
        EXPECT_TRUE(startsWithNoCase(properties.ansiTarget, target) && properties.ansiTarget.size() == target.size())
            << properties.ansiTarget;
        EXPECT_FALSE(properties.hasItemList);
        EXPECT_EQ(properties.arguments, "");
        EXPECT_EQ(properties.workingDirectory, "");
        EXPECT_EQ(properties.description, "Программа шифровки файлов пользователя на компьютере");
    }
    shell::RemoveShortcut(link);
    EXPECT_FALSE(exists(link));
    EXPECT_NO_THROW(shell::RemoveShortcut(link));
}

// Started as a user starts it, by the system's own programs (whose code page is not this program's
// UTF-8), the link runs its target in a Cyrillic folder with its arguments.
TEST(WindowsShortcut, StartsItsTargetInACyrillicFolder)
{
    TempDir dir;
    std::filesystem::create_directory(test::fsPath(dir / "Вельтрим тест"));
    const std::string program = dir / "Вельтрим тест\\вельтрим.exe";
    const std::string helper = platform::DirectoryPart(platform::RunningProgramPath()) + "associated_program.exe";
    ASSERT_TRUE(::CopyFileW(platform::Widen(helper).c_str(), platform::Widen(program).c_str(), FALSE));
    const std::string marker = dir / "отметка.txt";
    writeFile(marker, "");
    const std::string link = dir / "Ярлык.lnk";
    shell::CreateShortcut(program, link, dir / "Вельтрим тест", "Проверка", "\"" + marker + "\"");
    const LinkProperties properties = loadLink(link);
    EXPECT_EQ(properties.workingDirectory, dir / "Вельтрим тест");
    EXPECT_EQ(properties.arguments, "\"" + marker + "\"");

    std::wstring commandLine = L"cmd.exe /c start \"\" /wait \"" + platform::Widen(link) + L"\"";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    ASSERT_TRUE(::CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr,
                                 nullptr, &startup, &process));
    EXPECT_EQ(::WaitForSingleObject(process.hProcess, 60000), WAIT_OBJECT_0);
    ::CloseHandle(process.hThread);
    ::CloseHandle(process.hProcess);
    // A link's program may outlive the start: its line is waited for, up to two minutes, since wine
    // running many tests at once may take a quarter of a minute or more to start it.
    for (int tenth = 0; tenth < 1200 && readFile(marker).empty(); ++tenth) {
        ::Sleep(100);
    }
    ::Sleep(200);
    EXPECT_EQ(readFile(marker), "edited by the associated program\r\n");
}

TEST(WindowsShortcut, UnwritableLinkIsAnError)
{
    TempDir dir;
    const std::string link = dir / "нет такой папки\\Вельтрим.lnk";
    EXPECT_THROW(shell::CreateShortcut(dir / "veltrim.exe", link, "", startup::kProgramDescription, ""), Error);
    EXPECT_FALSE(exists(link));
}

namespace {

// wine looks associations up in the machine's classes only (Windows merges the user's in too), so
// the test program is associated with its extension there.
const std::wstring kMachineClasses = L"Software\\Classes\\";
constexpr const char* kLine = "edited by the associated program\r\n";
constexpr std::uint32_t kProgramStatus = 42;

class AssociatedProgram : public ::testing::Test {
protected:
    void SetUp() override
    {
        const std::string helper = platform::DirectoryPart(platform::RunningProgramPath()) + "associated_program.exe";
        ASSERT_TRUE(exists(helper)) << helper;
        setValue(HKEY_LOCAL_MACHINE, kMachineClasses + L".veltrimtest", nullptr, L"veltrimtestfile");
        setValue(HKEY_LOCAL_MACHINE, kMachineClasses + L"veltrimtestfile\\shell\\open\\command", nullptr,
                 L"\"" + platform::Widen(helper) + L"\" \"%1\"");
    }
    void TearDown() override
    {
        ::RegDeleteTreeW(HKEY_LOCAL_MACHINE, (kMachineClasses + L".veltrimtest").c_str());
        ::RegDeleteTreeW(HKEY_LOCAL_MACHINE, (kMachineClasses + L"veltrimtestfile").c_str());
    }
};

} // namespace

// The program gets the file as its one argument, and the call returns only when it has ended.
TEST_F(AssociatedProgram, IsStartedOnTheFileAndWaitedFor)
{
    TempDir dir;
    const std::string file = dir / "Отчёт за год.veltrimtest";
    writeFile(file, "plain\r\n");
    const platform::ProgramRun run = shell::RunAssociatedProgramAndWait(file);
    EXPECT_TRUE(run.started && run.waited);
    EXPECT_EQ(run.exitCode, kProgramStatus);
    EXPECT_EQ(readFile(file), std::string("plain\r\n") + kLine);

    const std::string unknown = dir / "Отчёт.veltrimnone";
    writeFile(unknown, "plain");
    EXPECT_FALSE(shell::RunAssociatedProgramAndWait(unknown).started);
    EXPECT_EQ(readFile(unknown), "plain");
}

// The quick decryption's first mode without its window: decrypted, shown to the program, encrypted
// again with what the program changed, and the plain file wiped. The program returns sooner than a
// user works, so the user is asked to finish first; one that hands the file on and saves later
// ("late") has its save in the new encryption, since the user answers once the work is done.
TEST_F(AssociatedProgram, EditedPlainFileIsEncryptedAgainAndWiped)
{
    struct Case {
        const char* name;
        bool started;
        std::string added;
    };
    const Case cases[] = {{"Мой отчёт.veltrimtest", true, kLine},
                          {"Мой late отчёт.veltrimtest", true, kLine},
                          {"Мой отчёт.veltrimnone", false, ""}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::string plain = dir / c.name;
        const std::string encrypted = plain + ".ciphered";
        const std::string password = "Пароль №1";
        writeFile(plain, "secret text\r\n");
        files::EncryptFile(plain, encrypted, password);
        ::DeleteFileW(platform::SystemPath(plain).c_str());

        EXPECT_EQ(files::DecryptBeside(encrypted, password).destination, plain);
        std::vector<std::string> told;
        std::vector<std::string> asked;
        files::ProgramSteps steps;
        steps.start = shell::RunAssociatedProgramAndWait;
        steps.noProgram = [&](const std::string& file) {
            told.push_back(file);
            EXPECT_TRUE(exists(file));
        };
        steps.awaitUser = [&](const std::string& file) {
            asked.push_back(file);
            // The late save comes from a second process, which a busy wine may take many seconds to start.
            for (int i = 0; i < 600 && readFile(file) != "secret text\r\n" + c.added; ++i) {
                ::Sleep(50);
            }
        };
        const files::EncryptedAgain again = files::RunProgramAndEncryptAgain(plain, encrypted, password, steps);
        EXPECT_EQ(again.program.started, c.started);
        EXPECT_FALSE(again.plainKept);
        EXPECT_EQ(told, c.started ? std::vector<std::string>{} : std::vector<std::string>{plain});
        EXPECT_EQ(asked, c.started ? std::vector<std::string>{plain} : std::vector<std::string>{});
        EXPECT_FALSE(exists(plain));

        files::DecryptFile(encrypted, dir / "back", password);
        EXPECT_EQ(readFile(dir / "back"), "secret text\r\n" + c.added);
    }
}

// A file that another process holds open cannot be opened without sharing: it is still in use.
TEST_F(AssociatedProgram, AFileHeldOpenIsSeenAsInUse)
{
    TempDir dir;
    const std::string file = dir / "открыт.txt";
    writeFile(file, "x");
    EXPECT_FALSE(platform::IsFileOpenElsewhere(file));
    const HANDLE held = ::CreateFileW(platform::SystemPath(file).c_str(), GENERIC_READ,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    EXPECT_TRUE(platform::IsFileOpenElsewhere(file));
    ::CloseHandle(held);
    EXPECT_FALSE(platform::IsFileOpenElsewhere(file));
}
