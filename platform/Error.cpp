/*
 * Builds the file errors from one pattern in which only the verb differs, and keeps the error
 * number beside the text.
 */
#include "platform/Error.h"

#include "platform/Paths.h"
#include "platform/QuotedName.h"

namespace veltrim {

namespace {

Error fileError(const char* verb, std::string_view path, int errorCode)
{
    // The path is made absolute first, so that a relative name still tells the user which folder
    // was meant.
    return Error(std::string(verb) + " file " + platform::QuotedName(platform::AbsolutePath(path)) + ". "
                     + SystemErrorText(errorCode),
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

} // namespace veltrim
