/*
 * Hands a system file handle from stream to stream, with kNoFile left in the one that gave it up.
 */
#include "platform/FileStream.h"

#include <utility>

namespace veltrim::platform {

FileStream::FileStream(NativeFile file) noexcept
    : m_file(file)
{
}

FileStream::~FileStream()
{
    close();
}

FileStream::FileStream(FileStream&& other) noexcept
    : m_file(std::exchange(other.m_file, kNoFile))
    , m_failure(other.m_failure.load())
{
}

FileStream& FileStream::operator=(FileStream&& other) noexcept
{
    if (this != &other) {
        close();
        m_file = std::exchange(other.m_file, kNoFile);
        m_failure = other.m_failure.load();
    }
    return *this;
}

bool FileStream::close() noexcept
{
    // m_file is emptied before the close runs, so a second call returns true without closing
    // again.
    return m_file == kNoFile || CloseNativeFile(std::exchange(m_file, kNoFile));
}

} // namespace veltrim::platform
