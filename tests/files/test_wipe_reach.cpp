// A wipe tells the truth about where its files lay: once per kind of place and batch, with the number
// of files, and a file in an overlay's lower layer is refused before anything is copied up. The
// places are real file systems mounted in the test's own folder; a row whose file system cannot be
// made here (no root, no mkfs) is skipped.
#include "files/Batch.h"
#include "files/Wipe.h"
#include "files/WipeReachText.h"
#include "platform/WipeReach.h"
#include "platform/linux/Reach.h"
#include "support/FileHelpers.h"
#include "support/ScratchMount.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/sysmacros.h>
#include <unistd.h>

using namespace veltrim;
using namespace veltrim::files;
using platform::WipeReach;
using test::exists;
using test::readFile;
using test::ScratchMount;
using test::TempDir;
using test::writeFile;
namespace fs = std::filesystem;

namespace {

bool run(const std::string& command)
{
    return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
}

// A loop-mounted image made by `mkfs` (its command, given the image's path), mounted with `options`.
std::function<bool(const std::string&)> loopImage(const std::string& image, const std::string& mkfs,
                                                  const std::string& options = "loop")
{
    return [=](const std::string& point) {
        return run("truncate -s 320M '" + image + "'") && run(mkfs + " '" + image + "'")
               && run("mount -o " + options + " '" + image + "' '" + point + "'");
    };
}

// What the device under `path` adds for a file that is otherwise overwritten in place; a folder of
// the machine's own (the tests' temporary folder) may also be in memory.
WipeReach deviceReach(const std::string& path)
{
    struct statfs place = {};
    if (::statfs(path.c_str(), &place) == 0 && place.f_type == 0x01021994) {
        return WipeReach::Memory;
    }
    struct stat status = {};
    if (::stat(path.c_str(), &status) != 0) {
        return WipeReach::Unknown;
    }
    const auto flash = platform::BlockDeviceIsFlash("/sys", major(status.st_dev), minor(status.st_dev));
    if (!flash) {
        return WipeReach::Unknown; // a device sysfs does not describe, such as btrfs's own
    }
    return *flash ? WipeReach::Flash : WipeReach::InPlace;
}

struct Destroyed {
    std::vector<std::string> notices;
    std::vector<std::string> failures;
};

Destroyed destroy(const std::vector<std::string>& paths)
{
    Destroyed result;
    BatchEvents events;
    events.noticed = [&](const std::string& text) { result.notices.push_back(text); };
    events.failed = [&](const std::string& text) { result.failures.push_back(text); };
    Batch batch(events);
    for (const auto& path : paths) {
        batch.Add(path, "*");
    }
    batch.Destroy();
    return result;
}

// The notices a batch should give for files wiped in these places.
std::vector<std::string> noticesFor(const std::vector<WipeReach>& reaches)
{
    WipeReaches counted;
    for (const WipeReach reach : reaches) {
        counted.Add(reach);
    }
    return counted.Texts();
}

} // namespace

// Each kind of place is told once per batch with its number of files, and nothing is said of a file
// overwritten in place on a rotating disk.
TEST(WipeReach, EachKindOfPlaceIsToldOncePerBatch)
{
    TempDir dir;
    const std::string image = dir / "image";
    struct Row {
        const char* name;
        std::function<bool(const std::string&)> make;
        // Writes the files to wipe under the mount and says where each lies.
        std::function<std::vector<WipeReach>(const ScratchMount& at, std::vector<std::string>& files)> fill;
    };
    const auto plainFiles = [](WipeReach reach) {
        return [reach](const ScratchMount& at, std::vector<std::string>& files) {
            for (const char* name : {"one", "two"}) {
                writeFile(at / name, std::string(10000, 'p'));
                files.push_back(at / name);
            }
            return std::vector<WipeReach>{reach, reach};
        };
    };
    const Row rows[] = {
        {"tmpfs", [](const std::string& point) { return ::mount("tmpfs", point.c_str(), "tmpfs", 0, "size=4m") == 0; },
         plainFiles(WipeReach::Memory)},
        {"btrfs", loopImage(image, "mkfs.btrfs -q"), plainFiles(WipeReach::Relocated)},
        {"btrfs, a file without copy-on-write", loopImage(image, "mkfs.btrfs -q"),
         [&](const ScratchMount& at, std::vector<std::string>& files) {
             writeFile(at / "nocow", "");
             if (!run("chattr +C '" + at / "nocow" + "'")) {
                 return std::vector<WipeReach>{};
             }
             writeFile(at / "nocow", std::string(100000, 'n'));
             files.push_back(at / "nocow");
             return std::vector<WipeReach>{deviceReach(at / "nocow")};
         }},
        {"ext4 journalling data", loopImage(image, "mkfs.ext4 -q", "loop,data=journal"),
         plainFiles(WipeReach::Relocated)},
        // Set in the superblock as its default: mountinfo does not show it.
        {"ext4 journalling data by its own default",
         [&](const std::string& point) {
             return loopImage(image, "mkfs.ext4 -q")(point) && ::umount(point.c_str()) == 0
                    && run("tune2fs -o journal_data '" + image + "'")
                    && run("mount -o loop '" + image + "' '" + point + "'");
         },
         plainFiles(WipeReach::Relocated)},
        {"ext4, a file journalling its data", loopImage(image, "mkfs.ext4 -q"),
         [&](const ScratchMount& at, std::vector<std::string>& files) {
             writeFile(at / "journalled", std::string(10000, 'j'));
             if (!run("chattr +j '" + at / "journalled" + "'")) {
                 return std::vector<WipeReach>{};
             }
             files.push_back(at / "journalled");
             return std::vector<WipeReach>{WipeReach::Relocated};
         }},
        {"xfs with a reflinked copy", loopImage(image, "mkfs.xfs -q -m reflink=1"),
         [&](const ScratchMount& at, std::vector<std::string>& files) {
             writeFile(at / "shared", std::string(100000, 's'));
             if (!run("cp --reflink=always '" + at / "shared" + "' '" + at / "copy" + "'")) {
                 return std::vector<WipeReach>{};
             }
             writeFile(at / "alone", std::string(100000, 'a'));
             files = {at / "shared", at / "alone"};
             return std::vector<WipeReach>{WipeReach::Relocated, deviceReach(at / "alone")};
         }},
        {"ext4", loopImage(image, "mkfs.ext4 -q"),
         [&](const ScratchMount& at, std::vector<std::string>& files) {
             writeFile(at / "file", "plain");
             files.push_back(at / "file");
             return std::vector<WipeReach>{deviceReach(at / "file")};
         }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const ScratchMount at(dir / "mount", row.make);
        if (!at.mounted()) {
            std::cout << "skipped: no " << row.name << " here\n";
            fs::remove(image);
            continue;
        }
        std::vector<std::string> files;
        const auto reaches = row.fill(at, files);
        if (reaches.empty()) {
            continue;
        }
        const Destroyed done = destroy(files);
        EXPECT_TRUE(done.failures.empty()) << done.failures.front();
        EXPECT_EQ(done.notices, noticesFor(reaches));
        for (const auto& file : files) {
            EXPECT_FALSE(exists(file)) << file;
        }
        fs::remove(image);
    }
}

TEST(WipeReach, FilesOfAFuseFileSystemAreToldAsRemote)
{
    TempDir dir;
    const ScratchMount fat(dir / "fat", [&](const std::string& point) {
        return ::access("/dev/fuse", R_OK | W_OK) == 0 && run("mkfs.vfat -C '" + dir / "fat.img" + "' 4096")
               && run("fusefat -o rw+ '" + dir / "fat.img" + "' '" + point + "'") // returns once mounted
               && run("mountpoint -q '" + point + "'");
    });
    if (!fat.mounted()) {
        GTEST_SKIP() << "no FAT file system through FUSE here (fusefat, mkfs.vfat, /dev/fuse)";
    }
    writeFile(fat / "a.txt", "secret");
    const Destroyed done = destroy({fat / "a.txt"});
    EXPECT_TRUE(done.failures.empty());
    EXPECT_EQ(done.notices, noticesFor({WipeReach::Remote}));
    EXPECT_FALSE(exists(fat / "a.txt"));
    run("fusermount -u '" + dir / "fat" + "'");
}

// Opening a file of an overlay's lower layer for writing copies it up: the overwrite would reach the
// copy and leave the text below. Such a file is refused before that, whether it was never changed or
// was copied up earlier; a file made in the upper layer alone is wiped like any other.
TEST(WipeReach, AFileInAnOverlaysLowerLayerIsKept)
{
    TempDir dir;
    writeFile(dir / "lower/untouched.txt", "lower text");
    writeFile(dir / "lower/copied-up.txt", "older text");
    const ScratchMount overlay(dir / "merged", test::overlayOf(dir / "lower", dir / "upper", dir / "work"));
    if (!overlay.mounted()) {
        GTEST_SKIP() << "no overlay mount here";
    }
    writeFile(overlay / "copied-up.txt", "newer text");
    writeFile(overlay / "upper-only.txt", "upper text");

    const Destroyed done = destroy({overlay / "untouched.txt", overlay / "copied-up.txt", overlay / "upper-only.txt"});

    ASSERT_EQ(done.failures.size(), 2u);
    for (const char* name : {"untouched.txt", "copied-up.txt"}) {
        SCOPED_TRACE(name);
        const std::string text = "Файл \"" + overlay / name + "\" не уничтожен: он лежит в нижнем слое";
        EXPECT_TRUE(done.failures[0].starts_with(text) || done.failures[1].starts_with(text));
    }
    EXPECT_EQ(readFile(overlay / "untouched.txt"), "lower text");
    EXPECT_FALSE(exists(dir / "upper/untouched.txt")) << "copied up";
    EXPECT_EQ(readFile(overlay / "copied-up.txt"), "newer text");
    EXPECT_FALSE(exists(overlay / "upper-only.txt"));
    EXPECT_EQ(done.notices, noticesFor({deviceReach(dir / "upper")}));

    // Encrypted with its source destroyed, it keeps its source for the same reason, not for a change
    // while it was read.
    std::vector<std::string> failures;
    BatchEvents events;
    events.failed = [&](const std::string& text) { failures.push_back(text); };
    Batch batch(events);
    batch.Add(overlay / "untouched.txt", "*");
    batch.Encrypt("p");
    batch.WipeSources();
    ASSERT_EQ(failures.size(), 1u);
    EXPECT_TRUE(
        failures[0].starts_with("Файл \"" + overlay / "untouched.txt" + "\" не уничтожен: он лежит в нижнем слое"))
        << failures[0];
    EXPECT_EQ(readFile(overlay / "untouched.txt"), "lower text");
    EXPECT_TRUE(exists(overlay / "untouched.txt.ciphered"));
}

// A lower layer's file renamed or moved in the merged view is copied up first, and its text stays in
// the lower layer under the old name; a file whose folder was renamed (redirect_dir) is not copied up
// at all. Neither is wiped as though the overwrite reached it, whether wiped or a source destroyed.
TEST(WipeReach, ALowerFileRenamedInTheMergedViewIsKept)
{
    TempDir dir;
    writeFile(dir / "lower/before.txt", "renamed text");
    writeFile(dir / "lower/away.txt", "moved text");
    writeFile(dir / "lower/folder/inside.txt", "inside text");
    writeFile(dir / "lower/source.txt", "source text");
    const ScratchMount overlay(dir / "merged",
                               test::overlayOf(dir / "lower", dir / "upper", dir / "work", ",redirect_dir=on"));
    if (!overlay.mounted()) {
        GTEST_SKIP() << "no overlay mount here";
    }
    fs::create_directories(overlay / "sub");
    fs::rename(overlay / "before.txt", overlay / "after.txt");
    fs::rename(overlay / "away.txt", overlay / "sub/away.txt");
    fs::rename(overlay / "source.txt", overlay / "renamed-source.txt");
    std::error_code folderRenamed;
    fs::rename(overlay / "folder", overlay / "renamed-folder", folderRenamed);

    const std::string copiedUp = "\" не уничтожен: это копия файла из нижнего слоя файловой системы overlay";
    const std::string below = "\" не уничтожен: он лежит в нижнем слое";
    std::vector<std::pair<std::string, std::string>> cases{{overlay / "after.txt", copiedUp},
                                                           {overlay / "sub/away.txt", copiedUp}};
    if (!folderRenamed) {
        cases.emplace_back(overlay / "renamed-folder/inside.txt", below);
    }
    for (const auto& [path, refusal] : cases) {
        SCOPED_TRACE(path);
        const Destroyed done = destroy({path});
        ASSERT_EQ(done.failures.size(), 1u);
        EXPECT_TRUE(done.failures[0].starts_with("Файл \"" + path + refusal)) << done.failures[0];
        EXPECT_TRUE(exists(path));
    }
    EXPECT_EQ(readFile(dir / "lower/before.txt"), "renamed text");
    EXPECT_EQ(readFile(dir / "lower/away.txt"), "moved text");
    EXPECT_EQ(readFile(dir / "lower/folder/inside.txt"), "inside text");

    std::vector<std::string> failures;
    BatchEvents events;
    events.failed = [&](const std::string& text) { failures.push_back(text); };
    Batch batch(events, Purpose::Destroy);
    batch.Add(overlay / "renamed-source.txt", "*");
    batch.Encrypt("p");
    batch.WipeSources();
    ASSERT_EQ(failures.size(), 1u);
    EXPECT_TRUE(failures[0].starts_with("Файл \"" + overlay / "renamed-source.txt" + copiedUp)) << failures[0];
    EXPECT_EQ(readFile(overlay / "renamed-source.txt"), "source text");
}

// The flags of a disk are read through its partition; a device that sysfs does not describe is no
// claim either way.
TEST(WipeReach, FlashIsReadFromTheDevicesFlags)
{
    TempDir dir;
    const std::string root = dir / "sys";
    const auto disk = [&](const std::string& name, const char* rotational, const char* removable) {
        fs::create_directories(root + "/devices/" + name + "/queue");
        writeFile(root + "/devices/" + name + "/queue/rotational", rotational);
        writeFile(root + "/devices/" + name + "/removable", removable);
    };
    const auto block = [&](const std::string& numbers, const std::string& target) {
        fs::create_directories(root + "/dev/block");
        fs::create_symlink("../../devices/" + target, root + "/dev/block/" + numbers);
    };
    disk("sda", "1\n", "0\n"); // a hard disk
    disk("nvme0n1", "0\n", "0\n"); // an SSD
    disk("sdb", "1\n", "1\n"); // a USB stick that calls itself rotational
    fs::create_directories(root + "/devices/sdb/sdb1");
    writeFile(root + "/devices/sdb/sdb1/partition", "1\n");
    fs::create_directories(root + "/devices/sda/sda2");
    writeFile(root + "/devices/sda/sda2/partition", "2\n");
    block("8:0", "sda");
    block("8:2", "sda/sda2");
    block("259:0", "nvme0n1");
    block("8:17", "sdb/sdb1");

    const struct {
        unsigned major, minor;
        std::optional<bool> flash;
    } rows[] = {{8, 0, false}, {8, 2, false}, {259, 0, true}, {8, 17, true}, {7, 3, std::nullopt}};
    for (const auto& row : rows) {
        SCOPED_TRACE(std::to_string(row.major) + ":" + std::to_string(row.minor));
        EXPECT_EQ(platform::BlockDeviceIsFlash(root, row.major, row.minor), row.flash);
    }
}
