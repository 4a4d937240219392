// The identity of a file as stat(2) describes it.
#pragma once

#include "platform/FileOpen.h"

#include <sys/stat.h>

namespace veltrim::platform {

inline std::int64_t nanoseconds(const timespec& time)
{
    // Widened before the multiplication, which a 32-bit time_t would overflow: 2 s and 5 ns give
    // 2'000'000'005.
    return static_cast<std::int64_t>(time.tv_sec) * 1'000'000'000 + time.tv_nsec;
}

inline FileIdentity identityOfStatus(const struct stat& status)
{
    // The mask keeps the permission, set-ID and sticky bits and drops the file type.
    return {static_cast<std::uint32_t>(status.st_mode & 07777),
            static_cast<std::uint64_t>(status.st_dev),
            static_cast<std::uint64_t>(status.st_ino),
            status.st_size,
            nanoseconds(status.st_mtim),
            nanoseconds(status.st_ctim),
            static_cast<std::uint64_t>(status.st_nlink)};
}

} // namespace veltrim::platform
