#include "platform/linux/Reach.h"

#include "platform/linux/MountInfo.h"
#include "platform/linux/Overlay.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <linux/fiemap.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace veltrim::platform {

namespace {

// File system magic numbers (statfs(2)), spelled out: older kernel headers lack some of them.
enum : std::uint32_t {
    kTmpfs = 0x01021994,
    kRamfs = 0x858458f6,
    kExt = 0xef53,
    kBtrfs = 0x9123683e,
    kZfs = 0x2fc12fc1,
    kBcachefs = 0xca451a4e,
    kNilfs = 0x3434,
    kF2fs = 0xf2f52010,
    kFuse = 0x65735546,
    kNfs = 0x6969,
    kSmb = 0x517b,
    kSmb2 = 0xfe534d42,
    kCifs = 0xff534d42,
    kV9fs = 0x01021997,
    kCeph = 0x00c36400,
    kAfs = 0x5346414f,
    kKafs = 0x6b414653,
    kCoda = 0x73757245,
    kOcfs2 = 0x7461636f,
    kGfs2 = 0x01161970,
    kLustre = 0x0bd00bd0,
};

bool isRemote(std::uint32_t type)
{
    switch (type) {
    case kFuse:
    case kNfs:
    case kSmb:
    case kSmb2:
    case kCifs:
    case kV9fs:
    case kCeph:
    case kAfs:
    case kKafs:
    case kCoda:
    case kOcfs2:
    case kGfs2:
    case kLustre: return true;
    default: return false;
    }
}

// File systems that never write a file's new data over its old blocks.
bool neverInPlace(std::uint32_t type)
{
    return type == kZfs || type == kBcachefs || type == kNilfs || type == kF2fs;
}

// Whether any extent of the file is shared with another file (reflinks, snapshots, deduplication);
// nothing when the file system will not say.
std::optional<bool> hasSharedExtents(int fd)
{
    constexpr unsigned kBatch = 32;
    std::vector<std::uint64_t> storage((sizeof(fiemap) + kBatch * sizeof(fiemap_extent)) / sizeof(std::uint64_t) + 1);
    auto* map = reinterpret_cast<fiemap*>(storage.data());
    for (std::uint64_t at = 0;;) {
        std::fill(storage.begin(), storage.end(), 0);
        map->fm_start = at;
        map->fm_length = FIEMAP_MAX_OFFSET - at;
        map->fm_extent_count = kBatch;
        if (::ioctl(fd, FS_IOC_FIEMAP, map) != 0) {
            return std::nullopt;
        }
        if (map->fm_mapped_extents == 0) {
            return false;
        }
        for (unsigned i = 0; i < map->fm_mapped_extents; ++i) {
            const fiemap_extent& extent = map->fm_extents[i];
            if ((extent.fe_flags & FIEMAP_EXTENT_SHARED) != 0) {
                return true;
            }
            if ((extent.fe_flags & FIEMAP_EXTENT_LAST) != 0) {
                return false;
            }
            at = extent.fe_logical + extent.fe_length;
        }
    }
}

// The file's own flags (chattr); nothing set where they cannot be read.
int fileFlags(int fd)
{
    int flags = 0;
    return ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0 ? flags : 0;
}

// A btrfs file marked "no copy-on-write" is overwritten in place while no other file shares it.
bool isNoCopyOnWrite(int fd)
{
    return (fileFlags(fd) & FS_NOCOW_FL) != 0;
}

// Whether ext3 or ext4 journals the data of the file system on `device` as well as its metadata: asked
// with data=journal, or so by the default its superblock keeps (tune2fs -o journal_data), which
// mountinfo leaves out and the file system's own list of options under /proc names.
bool extJournalsData(const std::optional<MountEntry>& mount, dev_t device)
{
    if (mount && MountOptionValue(mount->options, "data") == "journal") {
        return true;
    }
    char target[4096];
    const std::string link = "/sys/dev/block/" + std::to_string(major(device)) + ":" + std::to_string(minor(device));
    const ssize_t length = ::readlink(link.c_str(), target, sizeof target - 1);
    if (length <= 0) {
        return false;
    }
    const std::string_view path(target, static_cast<std::size_t>(length));
    const std::string name(path.substr(path.rfind('/') + 1));
    std::ifstream options("/proc/fs/ext4/" + name + "/options");
    for (std::string option; std::getline(options, option);) {
        if (option == "data=journal") {
            return true;
        }
    }
    return false;
}

std::optional<int> numberIn(const std::string& path)
{
    std::ifstream file(path);
    int value = 0;
    if (file >> value) {
        return value;
    }
    return std::nullopt;
}

// What a wipe needs to know of the device under a file system: whether the ext3/ext4 on it journals
// file data, so that old data sits in its journal too, and whether it is flash.
struct DeviceFacts {
    bool journalsData = false;
    std::optional<bool> flash; // nothing where sysfs does not describe the device
};

DeviceFacts readFacts(std::uint32_t type, dev_t device)
{
    DeviceFacts facts;
    if (type == kExt) {
        facts.journalsData = extJournalsData(MountOf(device), device);
    }
    facts.flash = BlockDeviceIsFlash("/sys", major(device), minor(device));
    return facts;
}

// Reading /proc and /sys costs more than a small file's wipe itself, so the facts serve the files
// that follow for a moment. A device number comes back with the next stick or image attached, so they
// are known by the file system's identity as well and kept no longer than a replug takes.
DeviceFacts factsOf(std::uint32_t type, dev_t device, const fsid_t& fileSystem)
{
    struct Known {
        std::uint32_t type;
        dev_t device;
        fsid_t fileSystem;
        std::chrono::steady_clock::time_point read;
        DeviceFacts facts;
    };
    static std::mutex mutex;
    static std::vector<Known> known;
    constexpr auto kFresh = std::chrono::seconds(2);
    const auto now = std::chrono::steady_clock::now();
    const auto same = [&](const Known& entry) {
        return entry.type == type && entry.device == device
               && std::memcmp(&entry.fileSystem, &fileSystem, sizeof fileSystem) == 0;
    };
    {
        const std::lock_guard lock(mutex);
        std::erase_if(known, [&](const Known& entry) { return now - entry.read > kFresh; });
        for (const Known& entry : known) {
            if (same(entry)) {
                return entry.facts;
            }
        }
    }
    const DeviceFacts facts = readFacts(type, device);
    const std::lock_guard lock(mutex);
    known.push_back({type, device, fileSystem, now, facts});
    return facts;
}

WipeReach reachOn(const struct statfs& where, dev_t device, int fd)
{
    const auto type = static_cast<std::uint32_t>(where.f_type);
    if (type == kTmpfs || type == kRamfs) {
        return WipeReach::Memory;
    }
    if (isRemote(type)) {
        return WipeReach::Remote;
    }
    // An ext4 file can be marked to have its data journalled (chattr +j) whatever the file system does.
    if (neverInPlace(type) || (type == kBtrfs && !isNoCopyOnWrite(fd))
        || (type == kExt && (fileFlags(fd) & FS_JOURNAL_DATA_FL) != 0)) {
        return WipeReach::Relocated;
    }
    const std::optional<bool> shared = hasSharedExtents(fd);
    if (shared == true) {
        return WipeReach::Relocated;
    }
    const DeviceFacts facts = factsOf(type, device, where.f_fsid);
    if (facts.journalsData) {
        return WipeReach::Relocated;
    }
    if (facts.flash == true) {
        return WipeReach::Flash;
    }
    // "In place" only where both were answered; a guess would promise what nobody checked.
    return shared && facts.flash ? WipeReach::InPlace : WipeReach::Unknown;
}

} // namespace

std::optional<bool> BlockDeviceIsFlash(const std::string& sysfsRoot, unsigned major, unsigned minor)
{
    std::string device = sysfsRoot + "/dev/block/" + std::to_string(major) + ":" + std::to_string(minor);
    // A partition has its disk's flags one level up.
    if (::access((device + "/partition").c_str(), F_OK) == 0) {
        device += "/..";
    }
    const auto rotational = numberIn(device + "/queue/rotational");
    if (!rotational) {
        return std::nullopt;
    }
    return *rotational == 0 || numberIn(device + "/removable").value_or(0) == 1;
}

WipeReach ReachOfOverwrite(int fd, int folder)
{
    struct statfs where = {};
    struct stat status = {};
    if (::fstatfs(fd, &where) != 0 || ::fstat(fd, &status) != 0) {
        return WipeReach::Unknown;
    }
    dev_t device = status.st_dev;
    if (static_cast<std::uint32_t>(where.f_type) == kOverlayType) {
        // Only the upper layer is ever written: the file is where that layer lives.
        const auto upper = UpperLayerOf(folder);
        struct stat upperStatus = {};
        if (!upper || ::statfs(upper->c_str(), &where) != 0 || ::stat(upper->c_str(), &upperStatus) != 0) {
            return WipeReach::Unknown;
        }
        device = upperStatus.st_dev;
    }
    return reachOn(where, device, fd);
}

} // namespace veltrim::platform
