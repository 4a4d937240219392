#include "platform/Error.h"

#include "platform/Paths.h"

#include <cstring>

namespace veltrim {

namespace {

Error fileError(const char* verb, std::string_view path, int errorCode)
{
    return Error(std::string(verb) + " file \"" + platform::AbsolutePath(path) + "\". " + SystemErrorText(errorCode),
                 errorCode);
}

} // namespace

Error Error::cannotOpen(std::string_view path, int errorCode)
{
    return fileError("Cannot open", path, errorCode);
}

Error Error::cannotCreate(std::string_view path, int errorCode)
{
    return fileError("Cannot create", path, errorCode);
}

Error Error::cannotWrite(std::string_view path, int errorCode)
{
    return fileError("Cannot write", path, errorCode);
}

std::string SystemErrorText(int errorCode)
{
    // strerror_r in its GNU form may return a static string instead of filling the buffer.
    char buffer[256] = {};
    return ::strerror_r(errorCode, buffer, sizeof buffer);
}

} // namespace veltrim
