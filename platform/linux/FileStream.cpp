#include "platform/FileStream.h"

#include <algorithm>
#include <cerrno>
#include <utility>

#include <sys/stat.h>
#include <unistd.h>

namespace veltrim::platform {

namespace {

// One read(2) or write(2) call moves at most this much, whatever the request.
constexpr std::int64_t kMaxTransfer = 1 << 30;

} // namespace

FileStream::FileStream(int descriptor) noexcept
    : m_descriptor(descriptor)
{
}

FileStream::~FileStream()
{
    close();
}

FileStream::FileStream(FileStream&& other) noexcept
    : m_descriptor(std::exchange(other.m_descriptor, -1))
{
}

FileStream& FileStream::operator=(FileStream&& other) noexcept
{
    if (this != &other) {
        close();
        m_descriptor = std::exchange(other.m_descriptor, -1);
    }
    return *this;
}

bool FileStream::close() noexcept
{
    if (m_descriptor < 0) {
        return true;
    }
    const int result = ::close(std::exchange(m_descriptor, -1));
    return result == 0;
}

std::int64_t FileStream::Read(void* buffer, std::int64_t n)
{
    auto* bytes = static_cast<char*>(buffer);
    std::int64_t done = 0;
    while (done < n) {
        const ssize_t got = ::read(m_descriptor, bytes + done, static_cast<std::size_t>(std::min(n - done, kMaxTransfer)));
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            break;
        }
        done += got;
    }
    return done;
}

std::int64_t FileStream::Write(const void* buffer, std::int64_t n)
{
    const auto* bytes = static_cast<const char*>(buffer);
    std::int64_t done = 0;
    while (done < n) {
        const ssize_t put = ::write(m_descriptor, bytes + done, static_cast<std::size_t>(std::min(n - done, kMaxTransfer)));
        if (put < 0 && errno == EINTR) {
            continue;
        }
        if (put <= 0) {
            break;
        }
        done += put;
    }
    return done;
}

std::int64_t FileStream::Seek(std::int64_t position)
{
    return ::lseek(m_descriptor, position, SEEK_SET);
}

std::int64_t FileStream::Size()
{
    struct stat status {};
    if (::fstat(m_descriptor, &status) != 0) {
        return -1;
    }
    return status.st_size;
}

} // namespace veltrim::platform
