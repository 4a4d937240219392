#include "platform/FileOpen.h"

#include "platform/linux/Descriptor.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <optional>

#include <linux/fiemap.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace veltrim::platform {

namespace {

using Extents = std::vector<std::pair<std::int64_t, std::int64_t>>;

// The file's allocated extents as the file system maps them, written or not: an extent allocated
// but unwritten (fallocate) reads as zeros and counts as a hole for SEEK_DATA, yet its blocks may
// still hold the file's old bytes. Nothing where the file system has no such map.
std::optional<Extents> mappedExtents(int fd, std::int64_t length)
{
    constexpr unsigned kBatch = 64;
    // The header is followed by its extents (a flexible array member).
    std::vector<std::uint64_t> storage((sizeof(fiemap) + kBatch * sizeof(fiemap_extent)) / sizeof(std::uint64_t) + 1);
    auto* map = reinterpret_cast<fiemap*>(storage.data());
    Extents result;
    for (std::uint64_t at = 0; at < static_cast<std::uint64_t>(length);) {
        std::fill(storage.begin(), storage.end(), 0);
        map->fm_start = at;
        map->fm_length = static_cast<std::uint64_t>(length) - at;
        map->fm_flags = FIEMAP_FLAG_SYNC; // delayed allocations get their blocks first
        map->fm_extent_count = kBatch;
        if (::ioctl(fd, FS_IOC_FIEMAP, map) != 0) {
            return std::nullopt;
        }
        if (map->fm_mapped_extents == 0) {
            break;
        }
        bool last = false;
        for (unsigned i = 0; i < map->fm_mapped_extents; ++i) {
            const fiemap_extent& extent = map->fm_extents[i];
            const auto start = static_cast<std::int64_t>(extent.fe_logical);
            const auto end = std::min(length, static_cast<std::int64_t>(extent.fe_logical + extent.fe_length));
            if (start < end) {
                result.emplace_back(start, end);
            }
            at = extent.fe_logical + extent.fe_length;
            last = (extent.fe_flags & FIEMAP_EXTENT_LAST) != 0;
        }
        if (last) {
            break;
        }
    }
    return result;
}

} // namespace

std::vector<std::pair<std::int64_t, std::int64_t>> DataExtents(const FileStream& file, std::int64_t length)
{
    if (auto mapped = mappedExtents(DescriptorOf(file), length)) {
        return *mapped;
    }
    std::vector<std::pair<std::int64_t, std::int64_t>> extents;
    for (std::int64_t at = 0; at < length;) {
        const off_t start = ::lseek(DescriptorOf(file), at, SEEK_DATA);
        if (start < 0) {
            if (errno == ENXIO) {
                break; // nothing but a hole from here on
            }
            return {{at, length}};
        }
        if (start >= length) {
            break;
        }
        const off_t end = ::lseek(DescriptorOf(file), start, SEEK_HOLE);
        if (end < 0) {
            return {{at, length}};
        }
        extents.emplace_back(start, std::min<std::int64_t>(end, length));
        at = end;
    }
    return extents;
}

} // namespace veltrim::platform
