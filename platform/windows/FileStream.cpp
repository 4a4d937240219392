#include "platform/FileStream.h"

#include "platform/windows/WinApi.h"

#include <algorithm>

namespace veltrim::platform {

namespace {

// One ReadFile or WriteFile call moves at most this much, whatever the request.
constexpr std::int64_t kMaxTransfer = 1 << 30;

HANDLE handleOf(NativeFile file)
{
    return reinterpret_cast<HANDLE>(file);
}

OVERLAPPED at(std::int64_t offset)
{
    OVERLAPPED position{};
    position.Offset = static_cast<DWORD>(static_cast<std::uint64_t>(offset) & 0xffffffffu);
    position.OffsetHigh = static_cast<DWORD>(static_cast<std::uint64_t>(offset) >> 32);
    return position;
}

} // namespace

bool CloseNativeFile(NativeFile file) noexcept
{
    return ::CloseHandle(handleOf(file)) != 0;
}

// Repeats a ReadFile or WriteFile until n bytes are moved, the end is reached or an error occurs.
template <typename Transfer>
std::int64_t FileStream::transferAll(std::int64_t n, Transfer transfer)
{
    std::int64_t done = 0;
    while (done < n) {
        DWORD moved = 0;
        const auto size = static_cast<DWORD>(std::min(n - done, kMaxTransfer));
        if (!transfer(done, size, moved)) {
            const DWORD reason = ::GetLastError();
            if (reason == ERROR_HANDLE_EOF) {
                break; // a positioned read at or past the end
            }
            int expected = 0;
            m_failure.compare_exchange_strong(expected, static_cast<int>(reason));
            break;
        }
        if (moved == 0) {
            break;
        }
        done += moved;
    }
    return done;
}

std::int64_t FileStream::Read(void* buffer, std::int64_t n)
{
    auto* bytes = static_cast<char*>(buffer);
    return transferAll(n, [&](std::int64_t done, DWORD size, DWORD& moved) {
        return ::ReadFile(handleOf(m_file), bytes + done, size, &moved, nullptr) != 0;
    });
}

std::int64_t FileStream::Write(const void* buffer, std::int64_t n)
{
    const auto* bytes = static_cast<const char*>(buffer);
    return transferAll(n, [&](std::int64_t done, DWORD size, DWORD& moved) {
        return ::WriteFile(handleOf(m_file), bytes + done, size, &moved, nullptr) != 0;
    });
}

// Positioned transfers name their offset in an OVERLAPPED structure; on a handle opened for
// synchronous work they complete before returning. They also move the file pointer, which the
// positioned users of a stream do not rely on.
std::int64_t FileStream::ReadAt(void* buffer, std::int64_t n, std::int64_t offset)
{
    auto* bytes = static_cast<char*>(buffer);
    return transferAll(n, [&](std::int64_t done, DWORD size, DWORD& moved) {
        OVERLAPPED position = at(offset + done);
        return ::ReadFile(handleOf(m_file), bytes + done, size, &moved, &position) != 0;
    });
}

std::int64_t FileStream::WriteAt(const void* buffer, std::int64_t n, std::int64_t offset)
{
    const auto* bytes = static_cast<const char*>(buffer);
    return transferAll(n, [&](std::int64_t done, DWORD size, DWORD& moved) {
        OVERLAPPED position = at(offset + done);
        return ::WriteFile(handleOf(m_file), bytes + done, size, &moved, &position) != 0;
    });
}

std::int64_t FileStream::Position()
{
    LARGE_INTEGER zero{};
    LARGE_INTEGER now{};
    if (!::SetFilePointerEx(handleOf(m_file), zero, &now, FILE_CURRENT)) {
        return -1;
    }
    return now.QuadPart;
}

std::int64_t FileStream::Seek(std::int64_t position)
{
    LARGE_INTEGER to{};
    to.QuadPart = position;
    LARGE_INTEGER now{};
    if (!::SetFilePointerEx(handleOf(m_file), to, &now, FILE_BEGIN)) {
        return -1;
    }
    return now.QuadPart;
}

std::int64_t FileStream::Size()
{
    LARGE_INTEGER size{};
    if (!::GetFileSizeEx(handleOf(m_file), &size)) {
        return -1;
    }
    return size.QuadPart;
}

} // namespace veltrim::platform
