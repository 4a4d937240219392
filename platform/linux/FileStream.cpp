#include "platform/FileStream.h"

#include "platform/linux/Descriptor.h"

#include <algorithm>
#include <cerrno>
#include <utility>

#include <sys/stat.h>
#include <unistd.h>

namespace veltrim::platform {

namespace {

// One read(2) call moves at most this much, whatever the request; a write(2) call less (kMaxWrite).
constexpr std::int64_t kMaxTransfer = 1 << 30;
// A write(2) call moves at most this much: one transfer's chunk. Once a large file's writes were
// the one step its copy waits for, 1 GiB on ext4 took 0.175 s in pieces of 1 MiB against 0.195 s in
// pieces of 128 KiB, as fast as dd bs=1M (0.171 s). Large pieces make ext4's page cache take large
// folios; on a virtual machine whose host had taken back the guest's free memory they once cost up
// to seven times as much, and the write floor of the same place, dd bs=1M, pays that as well.
constexpr std::size_t kMaxWrite = 1 << 20;

} // namespace

bool CloseNativeFile(NativeFile file) noexcept
{
    return ::close(static_cast<int>(file)) == 0;
}

// Repeats a read(2) or write(2) until n bytes are moved, the end is reached or an error occurs.
template <typename Transfer>
std::int64_t FileStream::transferAll(std::int64_t n, Transfer transfer)
{
    std::int64_t done = 0;
    while (done < n) {
        const ssize_t moved = transfer(done, static_cast<std::size_t>(std::min(n - done, kMaxTransfer)));
        if (moved < 0 && errno == EINTR) {
            continue;
        }
        if (moved < 0) {
            int expected = 0;
            m_failure.compare_exchange_strong(expected, errno);
        }
        if (moved <= 0) {
            break;
        }
        done += moved;
    }
    return done;
}

std::int64_t FileStream::Read(void* buffer, std::int64_t n)
{
    auto* bytes = static_cast<char*>(buffer);
    return transferAll(
        n, [&](std::int64_t at, std::size_t size) { return ::read(DescriptorOf(*this), bytes + at, size); });
}

std::int64_t FileStream::Write(const void* buffer, std::int64_t n)
{
    const auto* bytes = static_cast<const char*>(buffer);
    return transferAll(n, [&](std::int64_t at, std::size_t size) {
        return ::write(DescriptorOf(*this), bytes + at, std::min(size, kMaxWrite));
    });
}

std::int64_t FileStream::ReadAt(void* buffer, std::int64_t n, std::int64_t offset)
{
    auto* bytes = static_cast<char*>(buffer);
    return transferAll(n, [&](std::int64_t at, std::size_t size) {
        return ::pread(DescriptorOf(*this), bytes + at, size, offset + at);
    });
}

std::int64_t FileStream::WriteAt(const void* buffer, std::int64_t n, std::int64_t offset)
{
    const auto* bytes = static_cast<const char*>(buffer);
    return transferAll(n, [&](std::int64_t at, std::size_t size) {
        return ::pwrite(DescriptorOf(*this), bytes + at, std::min(size, kMaxWrite), offset + at);
    });
}

std::int64_t FileStream::Position()
{
    return ::lseek(DescriptorOf(*this), 0, SEEK_CUR);
}

std::int64_t FileStream::Seek(std::int64_t position)
{
    return ::lseek(DescriptorOf(*this), position, SEEK_SET);
}

std::int64_t FileStream::Size()
{
    struct stat status = {};
    if (::fstat(DescriptorOf(*this), &status) != 0) {
        return -1;
    }
    return status.st_size;
}

} // namespace veltrim::platform
