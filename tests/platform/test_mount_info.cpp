// The mount table as mountinfo lists it: the topmost mount of a device, names unescaped, and the
// values of mount options.
#include "platform/linux/MountInfo.h"

#include <gtest/gtest.h>

#include <fstream>
#include <optional>
#include <string>

#include <sys/stat.h>

using namespace veltrim::platform;

namespace {

std::optional<MountEntry> mountInFixture(unsigned major, unsigned minor)
{
    std::ifstream mountinfo(VELTRIM_TEST_DATA "/mountinfo");
    EXPECT_TRUE(mountinfo.is_open());
    return TopmostMount(mountinfo, major, minor);
}

} // namespace

// The fixture mounts 8:2 twice, the second time below another root, with optional fields and escaped
// names; 8:20 comes after it and is another device.
TEST(MountInfo, TheLastLineOfADeviceIsItsTopmostMount)
{
    const char* const overlayOptions = "rw,lowerdir=/lower\\0401:/lower2,upperdir=/upper,workdir=/work";
    // clang-format off
    const struct { unsigned major, minor; const char* root; const char* point; const char* type; const char* options; } rows[] = {
        {8,   2,  "/home/user/shared", "/mnt/with blank\ttab",         "ext4",    "rw,data=journal"},
        {0,   21, "/",                 "/proc",                        "proc",    "rw"},
        {0,   45, "/",                 "/var/lib/containers/merged",   "overlay", overlayOptions},
        {259, 0,  "/",                 "/media/a\\b\\08",              "vfat",    "rw,fmask=0022"},
        {8,   20, "/",                 "/mnt/a8:2",                    "ext4",    "rw"},
    };
    // clang-format on
    for (const auto& row : rows) {
        SCOPED_TRACE(std::to_string(row.major) + ":" + std::to_string(row.minor));
        const auto mount = mountInFixture(row.major, row.minor);
        ASSERT_TRUE(mount);
        EXPECT_EQ(mount->root, row.root);
        EXPECT_EQ(mount->point, row.point);
        EXPECT_EQ(mount->type, row.type);
        EXPECT_EQ(mount->options, row.options);
    }
    EXPECT_FALSE(mountInFixture(7, 3)) << "a device the table does not name";
}

TEST(MountInfo, OptionValuesAreFoundByTheirWholeKeyAndUnescaped)
{
    const std::string overlay = "rw,lowerdir=/lower\\0401:/lower2,upperdir=/upper,workdir=/work";
    // clang-format off
    const struct { std::string options; const char* key; std::optional<std::string> value; } rows[] = {
        {"rw,data=journal", "data",     "journal"},
        {overlay,           "lowerdir", "/lower 1:/lower2"},
        {overlay,           "upperdir", "/upper"},
        {overlay,           "upper",    std::nullopt},
        {overlay,           "work",     std::nullopt},
        {"rw",              "rw",       std::nullopt},
        {"",                "data",     std::nullopt},
    };
    // clang-format on
    for (const auto& row : rows) {
        SCOPED_TRACE(row.options + " / " + row.key);
        EXPECT_EQ(MountOptionValue(row.options, row.key), row.value);
    }
}

// The process's own table: /proc is a proc file system, wherever else the same one is bound.
TEST(MountInfo, TheProcessesOwnTableIsRead)
{
    struct stat status = {};
    ASSERT_EQ(::stat("/proc", &status), 0);
    const auto mount = MountOf(status.st_dev);
    ASSERT_TRUE(mount);
    EXPECT_EQ(mount->type, "proc");
}
