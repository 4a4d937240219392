// Another instance of the program holding a file, as it does while it reads or wipes it: an
// exclusive lock on Linux, a handle that shares nothing on Windows.
#pragma once

#include <string>

#ifdef _WIN32
#include "platform/windows/WideText.h"
#include "platform/windows/WinApi.h"
#else
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#endif

namespace veltrim::test {

class OtherInstanceHolds {
public:
    bool held() const { return m_held; }

    explicit OtherInstanceHolds(const std::string& path)
    {
#ifdef _WIN32
        // Reading it stays possible, as under a lock on Linux; the program's own opening shares
        // nothing and so fails.
        m_handle = ::CreateFileW(platform::SystemPath(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                 OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        m_held = m_handle != INVALID_HANDLE_VALUE;
#else
        m_fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        m_held = m_fd >= 0 && ::flock(m_fd, LOCK_EX) == 0;
#endif
    }
    ~OtherInstanceHolds()
    {
#ifdef _WIN32
        if (m_handle != INVALID_HANDLE_VALUE) {
            ::CloseHandle(m_handle);
        }
#else
        if (m_fd >= 0) {
            ::close(m_fd);
        }
#endif
    }
    OtherInstanceHolds(const OtherInstanceHolds&) = delete;
    OtherInstanceHolds& operator=(const OtherInstanceHolds&) = delete;

private:
#ifdef _WIN32
    HANDLE m_handle = INVALID_HANDLE_VALUE;
#else
    int m_fd = -1;
#endif
    bool m_held = false;
};

} // namespace veltrim::test
