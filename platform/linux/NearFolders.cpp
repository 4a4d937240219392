#include "platform/NearFolders.h"

#include "platform/linux/ReachablePath.h"

#include <fcntl.h>
#include <unistd.h>

namespace veltrim::platform {

namespace {

thread_local NearFolders* t_current = nullptr;

} // namespace

NearFolders::NearFolders() noexcept
    : m_outer(t_current)
{
    t_current = this;
}

NearFolders::~NearFolders()
{
    if (m_descriptor >= 0) {
        ::close(m_descriptor);
    }
    t_current = m_outer;
}

NearFolders* NearFolders::current() noexcept
{
    return t_current;
}

int NearFolders::descriptorOf(const std::string& folder)
{
    if (m_descriptor >= 0 && folder == m_folder) {
        return m_descriptor;
    }
    if (m_descriptor >= 0) {
        ::close(m_descriptor);
    }
    // O_PATH: the folder is only a place to start from; it needs no permission to read it.
    m_descriptor = ::open(ReachablePath(folder).c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    m_folder = m_descriptor >= 0 ? folder : std::string();
    return m_descriptor;
}

} // namespace veltrim::platform
