#include "platform/FileOpen.h"

#include "platform/BufferPool.h"
#include "platform/linux/FileOpenShared.h"

#include <cerrno>

#include <fcntl.h>
#include <unistd.h>

namespace veltrim::platform {

int ReadFromStorage(const std::string& path, const StorageChunk& chunk)
{
    struct stat status = {};
    const int fd = openRegular(path, O_RDONLY | O_NOFOLLOW, status);
    if (fd < 0) {
        return -fd;
    }
    const FileStream file(fd);
    // The copy was forced out to the device, so its cached pages are clean and can go: what is read
    // next comes from the storage. A file system that keeps no such cache (tmpfs) reads the same.
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
    // A copy read back is encrypted: its buffer need not be kept out of swap.
    PooledBuffer buffer(kStorageChunkSize, Holds::NothingSecret);
    for (std::int64_t offset = 0;;) {
        const ssize_t got = ::pread(fd, buffer.data(), kStorageChunkSize, offset);
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            return errno;
        }
        if (got == 0) {
            return 0;
        }
        buffer.used(static_cast<std::size_t>(got));
        chunk(buffer.data(), got, offset);
        offset += got;
    }
}

} // namespace veltrim::platform
