// After HardenProcess a library named without a path comes only from the system folder and the
// program's own: one planted in the current folder (a document's folder) or on PATH is never
// loaded. The hardening holds for the whole process, so these tests have a program of their own.
#include "platform/Hardening.h"
#include "platform/Paths.h"
#include "platform/windows/WideText.h"
#include "platform/windows/WinApi.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace veltrim;
using test::TempDir;

namespace {

// Built beside this program (the library target of the tests).
const std::wstring kBesideName = L"veltrim_planted.dll";

std::wstring programFolder()
{
    return platform::Widen(platform::DirectoryPart(platform::RunningProgramPath()));
}

// The module loaded as `name`, or nothing; `where` is the file it was loaded from.
HMODULE loadByName(const std::wstring& name, std::wstring& where)
{
    const HMODULE module = ::LoadLibraryW(name.c_str());
    where.clear();
    if (module != nullptr) {
        wchar_t path[MAX_PATH * 4] = {};
        where.assign(path, ::GetModuleFileNameW(module, path, MAX_PATH * 4));
    }
    return module;
}

int markOf(HMODULE module)
{
    using Mark = int (*)();
    const FARPROC function = ::GetProcAddress(module, "PlantedLibraryMark");
    return function == nullptr ? -1 : reinterpret_cast<Mark>(reinterpret_cast<void*>(function))();
}

// The program's own current folder and PATH, put back at the end: the temporary folders cannot be
// removed while they are current.
class ProcessPlaces {
public:
    ProcessPlaces()
    {
        wchar_t folder[MAX_PATH * 4] = {};
        m_folder.assign(folder, ::GetCurrentDirectoryW(MAX_PATH * 4, folder));
        std::vector<wchar_t> path(32768);
        m_path.assign(path.data(), ::GetEnvironmentVariableW(L"PATH", path.data(), 32768));
    }
    ~ProcessPlaces()
    {
        ::SetCurrentDirectoryW(m_folder.c_str());
        ::SetEnvironmentVariableW(L"PATH", m_path.c_str());
    }
    ProcessPlaces(const ProcessPlaces&) = delete;
    ProcessPlaces& operator=(const ProcessPlaces&) = delete;
    const std::wstring& path() const { return m_path; }

private:
    std::wstring m_folder;
    std::wstring m_path;
};

} // namespace

TEST(WindowsHardening, LibrariesNamedAloneComeOnlyFromTheSystemAndTheProgram)
{
    const std::wstring built = programFolder() + kBesideName;
    ASSERT_NE(::GetFileAttributesW(built.c_str()), INVALID_FILE_ATTRIBUTES) << platform::Narrow(built);

    // Each planted copy has a name of its own, so that each place is the only one that has it.
    struct Planted {
        const char* where;
        std::wstring name;
        std::wstring folder;
    };
    TempDir current;
    TempDir onPath;
    const Planted planted[] = {
        {"the current folder", L"planted_in_current.dll", current.path().wstring()},
        {"a folder on PATH", L"planted_on_path.dll", onPath.path().wstring()},
    };
    const ProcessPlaces places;
    ASSERT_TRUE(::SetCurrentDirectoryW(planted[0].folder.c_str()));
    ASSERT_TRUE(::SetEnvironmentVariableW(L"PATH", (planted[1].folder + L";" + places.path()).c_str()));
    for (const Planted& p : planted) {
        ASSERT_TRUE(::CopyFileW(built.c_str(), (p.folder + L"\\" + p.name).c_str(), TRUE)) << p.where;
    }
    {
        // The system's search, before the hardening, finds them there: the places are real ones.
        for (const Planted& p : planted) {
            SCOPED_TRACE(p.where);
            std::wstring from;
            const HMODULE module = loadByName(p.name, from);
            ASSERT_NE(module, nullptr) << "error " << ::GetLastError();
            EXPECT_EQ(markOf(module), 0x5eed);
            ::FreeLibrary(module);
            ASSERT_EQ(::GetModuleHandleW(p.name.c_str()), nullptr);
        }
        ASSERT_EQ(::GetModuleHandleW(L"version.dll"), nullptr) << "a system library already loaded proves nothing";
    }

    platform::HardenProcess();

    for (const Planted& p : planted) {
        SCOPED_TRACE(p.where);
        std::wstring from;
        const HMODULE module = loadByName(p.name, from);
        EXPECT_EQ(module, nullptr) << "loaded from " << platform::Narrow(from);
        if (module != nullptr) {
            ::FreeLibrary(module);
        }
        // The file itself is a library that loads: only the search leaves it out.
        const HMODULE byPath = ::LoadLibraryW((p.folder + L"\\" + p.name).c_str());
        ASSERT_NE(byPath, nullptr) << "error " << ::GetLastError();
        EXPECT_EQ(markOf(byPath), 0x5eed);
        ::FreeLibrary(byPath);
    }

    // The program's own folder holds the libraries it ships with, and the system's are found.
    std::wstring from;
    const HMODULE beside = loadByName(kBesideName, from);
    ASSERT_NE(beside, nullptr) << "error " << ::GetLastError();
    EXPECT_EQ(::CompareStringOrdinal(from.c_str(), -1, built.c_str(), -1, TRUE), CSTR_EQUAL) << platform::Narrow(from);
    ::FreeLibrary(beside);
    const HMODULE system = loadByName(L"version.dll", from);
    EXPECT_NE(system, nullptr) << "error " << ::GetLastError();
    if (system != nullptr) {
        ::FreeLibrary(system);
    }
}
