#include "platform/Error.h"

#include <cerrno>
#include <cstring>

namespace veltrim {

std::string SystemErrorText(int errorCode)
{
    // strerror_r in its GNU form may return a static string instead of filling the buffer.
    char buffer[256] = {};
    return ::strerror_r(errorCode, buffer, sizeof buffer);
}

namespace platform {

const int kFileBusy = EBUSY;
const int kIsLink = ELOOP;
const int kIoError = EIO;

int LastError()
{
    return errno;
}

void ClearLastError()
{
    errno = 0;
}

bool IsNotFound(int errorCode)
{
    return errorCode == ENOENT;
}

} // namespace platform

} // namespace veltrim
