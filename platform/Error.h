// The one error type of the core. Its text is exactly what the user is shown.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

namespace veltrim {

class Error : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
    Error(const std::string& text, int errorCode)
        : std::runtime_error(text)
        , m_code(errorCode)
    {
    }

    // "Cannot open file \"<absolute path>\". <system reason>", the path quoted as QuotedName does.
    static Error cannotOpen(std::string_view path, int errorCode);
    // "Cannot create file \"<absolute path>\". <system reason>", the same.
    static Error cannotCreate(std::string_view path, int errorCode);
    // "Cannot write file \"<absolute path>\". <system reason>", the same.
    static Error cannotWrite(std::string_view path, int errorCode);

    // The system's error number behind the text, 0 when there is none.
    int code() const { return m_code; }

private:
    int m_code = 0;
};

// The system's description of one of its error numbers (errno values; GetLastError() codes on
// Windows).
std::string SystemErrorText(int errorCode);

namespace platform {

// The error number of the last failed call into the system on this thread, and its reset.
int LastError();
void ClearLastError();

// Whether an error number says that the named file or folder does not exist.
bool IsNotFound(int errorCode);

// The error numbers that this program gives itself: a file in use by another program, or no longer
// the file that was meant; a symbolic link (or junction) where a file or folder was meant; a
// transfer that failed without the system giving a reason.
extern const int kFileBusy;
extern const int kIsLink;
extern const int kIoError;

} // namespace platform

} // namespace veltrim
