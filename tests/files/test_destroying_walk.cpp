// A walk whose files are to be destroyed keeps to what the user named: the root and the home folder,
// with the folders that hold it, are refused before anything is touched, and another file system
// mounted within a tree stays, with the folders above it. A walk for copies goes everywhere, as a copy
// of a tree does.
#include "files/Batch.h"
#include "files/Collection.h"
#include "files/Wipe.h"
#include "platform/GuardedFolders.h"
#include "support/ErrorText.h"
#include "support/TempDir.h"

#ifndef _WIN32
#include "support/ScratchMount.h"
#endif

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <vector>

using namespace veltrim;
using namespace veltrim::files;
using test::exists;
using test::TempDir;
using test::writeFile;
namespace fs = std::filesystem;

namespace {

#ifdef _WIN32
constexpr const char* kHomeVariable = "USERPROFILE";
#else
constexpr const char* kHomeVariable = "HOME";
#endif

void setVariable(const char* name, const std::optional<std::string>& value)
{
#ifdef _WIN32
    ::_putenv_s(name, value ? value->c_str() : "");
#else
    if (value) {
        ::setenv(name, value->c_str(), 1);
    } else {
        ::unsetenv(name);
    }
#endif
}

// The home folder that the environment names, for the life of the object.
class HomeAt {
public:
    explicit HomeAt(const std::string& home)
    {
        if (const char* old = std::getenv(kHomeVariable); old != nullptr) {
            m_old = old;
        }
        setVariable(kHomeVariable, home);
    }
    ~HomeAt() { setVariable(kHomeVariable, m_old); }
    HomeAt(const HomeAt&) = delete;
    HomeAt& operator=(const HomeAt&) = delete;

private:
    std::optional<std::string> m_old;
};

// The failures of a batch that destroys `paths` for `purpose`, going on after each.
std::vector<std::string> destroyed(const std::vector<std::string>& paths, Purpose purpose = Purpose::Destroy)
{
    std::vector<std::string> failures;
    BatchEvents events;
    events.failed = [&](const std::string& message) { failures.push_back(message); };
    Batch batch(events, purpose);
    for (const auto& path : paths) {
        batch.Add(path, "*");
    }
    batch.Destroy();
    return failures;
}

std::string guardedText(const std::string& folder, platform::Guard guard, const std::string& home = {})
{
    return GuardedFolderText(folder, platform::GuardedFolder{{}, guard, home});
}

} // namespace

// However the home folder or a folder above it is named, nothing of it is touched, and a window's
// batch, which ends at the first failure, refuses it before anything is collected; a folder within
// the home folder is destroyed as any other.
TEST(DestroyingWalk, TheHomeFolderAndTheFoldersThatHoldItAreKeptWhole)
{
    TempDir dir;
    const std::string home = dir / "users/me";
    writeFile(home + "/notes.txt", "notes");
    writeFile(home + "/docs/report.txt", "report");
    writeFile(dir / "users/other.txt", "other");
    const HomeAt at(home);
    const std::string homeText = guardedText(home, platform::Guard::Home);
    // clang-format off
    const std::pair<std::string, std::string> cases[] = {
        {home,                                  homeText},
        {home + "/",                            homeText},
        {test::utf8Path(test::fsPath(home) / "."), homeText},
        {dir / "users/me/docs/..",              homeText},
        {dir / "users",                         guardedText(dir / "users", platform::Guard::HoldsHome, home)},
        {test::utf8Path(dir.path()),            guardedText(test::utf8Path(dir.path()), platform::Guard::HoldsHome, home)},
    };
    // clang-format on
    for (const auto& [path, refusal] : cases) {
        SCOPED_TRACE(path);
        EXPECT_EQ(destroyed({path}), std::vector<std::string>{refusal});
        EXPECT_EQ(test::errorText([&, &path = path] {
                      Batch window{BatchEvents{}, Purpose::Destroy};
                      window.AddTree(path, "*");
                  }),
                  refusal);
        for (const char* name : {"users/me/notes.txt", "users/me/docs/report.txt", "users/other.txt"}) {
            EXPECT_TRUE(exists(dir / name)) << name;
        }
    }
    EXPECT_EQ(destroyed({home + "/docs"}), std::vector<std::string>{});
    EXPECT_FALSE(exists(home + "/docs"));
    EXPECT_TRUE(exists(home + "/notes.txt"));
}

#ifndef _WIN32
// A tmpfs and a bind mount within a tree: a destroying walk names each and leaves it whole, with the
// folders above it, whether the tree is wiped or its sources are destroyed after their encryption; it
// crosses them only when told to. A copy of the tree takes their files too.
TEST(DestroyingWalk, AnotherFileSystemWithinATreeStaysWithTheFoldersAboveIt)
{
    TempDir dir;
    const std::string tree = dir / "tree";
    const auto fill = [&] {
        // Long enough that the format hides them, so that their sources may go.
        writeFile(tree + "/a.txt", "the first file");
        writeFile(tree + "/sub/b.txt", "the second file");
        writeFile(dir / "elsewhere/kept.txt", "kept");
        fs::create_directories(tree + "/sub/usb");
        fs::create_directories(tree + "/bound");
    };
    fill();
    const test::ScratchMount usb(tree + "/sub/usb", test::mountTmpfs);
    const test::ScratchMount bound(tree + "/bound", test::bindOf(dir / "elsewhere"));
    if (!usb.mounted() || !bound.mounted()) {
        GTEST_SKIP() << "nothing can be mounted here";
    }
    const std::string stick = usb / "stick.txt";
    const std::string kept = bound / "kept.txt";
    const std::set<std::string> mountsLeft{MountPointLeftText(tree + "/bound"), MountPointLeftText(tree + "/sub/usb")};
    const auto asSet = [](const std::vector<std::string>& texts) {
        return std::set<std::string>(texts.begin(), texts.end());
    };

    writeFile(stick, "stick");
    std::set<std::string> expected = mountsLeft;
    expected.insert("Каталог \"" + tree + "\" не удалён: не все файлы в нём уничтожены");
    EXPECT_EQ(asSet(destroyed({tree})), expected);
    EXPECT_FALSE(exists(tree + "/a.txt") || exists(tree + "/sub/b.txt"));
    EXPECT_EQ(test::readFile(stick), "stick");
    EXPECT_EQ(test::readFile(kept), "kept");
    EXPECT_TRUE(exists(tree + "/sub"));

    fill();
    std::vector<std::string> failures;
    BatchEvents events;
    events.failed = [&](const std::string& message) { failures.push_back(message); };
    Batch encrypted(events, Purpose::Destroy);
    encrypted.Add(tree, "*");
    encrypted.Encrypt("p");
    encrypted.WipeSources();
    EXPECT_EQ(asSet(failures), mountsLeft);
    EXPECT_FALSE(exists(tree + "/a.txt") || exists(tree + "/sub/b.txt"));
    EXPECT_TRUE(exists(tree + "/a.txt.ciphered") && exists(tree + "/sub/b.txt.ciphered"));
    EXPECT_EQ(test::readFile(stick), "stick");
    EXPECT_FALSE(exists(stick + ".ciphered") || exists(kept + ".ciphered"));

    Batch copied(events, Purpose::Copy);
    copied.Add(tree, "*");
    copied.Encrypt("p");
    EXPECT_TRUE(exists(stick + ".ciphered") && exists(kept + ".ciphered"));
    fs::remove(stick + ".ciphered");
    fs::remove(kept + ".ciphered");

    // Crossed on purpose, the mounts lose their files; a mount point itself cannot be removed.
    EXPECT_EQ(asSet(destroyed({tree}, Purpose::DestroyAcrossMounts)),
              (std::set<std::string>{
                  "Не удалось удалить \"" + tree + "/bound\". " + SystemErrorText(EBUSY),
                  "Не удалось удалить \"" + tree + "/sub/usb\". " + SystemErrorText(EBUSY),
              }));
    EXPECT_FALSE(exists(stick) || exists(kept));
}
#endif
