/*
 * Gives a directory handle a single owner: a move leaves kNoFile in the source, whose destructor
 * then closes nothing.
 */
#include "platform/Directory.h"

#include <utility>

namespace veltrim::platform {

Directory::~Directory()
{
    if (isOpen()) {
        CloseNativeFile(m_handle);
    }
}

Directory::Directory(Directory&& other) noexcept
    : m_handle(std::exchange(other.m_handle, kNoFile))
{
}

Directory& Directory::operator=(Directory&& other) noexcept
{
    // Without this check, moving onto itself would close the handle and then keep it.
    if (this != &other) {
        if (isOpen()) {
            CloseNativeFile(m_handle);
        }
        m_handle = std::exchange(other.m_handle, kNoFile);
    }
    return *this;
}

} // namespace veltrim::platform
