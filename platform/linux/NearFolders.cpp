#include "platform/NearFolders.h"

#include "platform/Paths.h"
#include "platform/linux/NearFolders.h"
#include "platform/linux/ReachablePath.h"

#include <new>
#include <string_view>

#include <fcntl.h>
#include <unistd.h>

namespace veltrim::platform {

struct NearFolders::Backend {
    Backend* outer = nullptr;
    std::string folder; // a path's directory part, its separator included
    int descriptor = -1;
};

namespace {

thread_local NearFolders::Backend* t_innermost = nullptr;

// Nothing where there is no memory for it.
NearFolders::Backend* newBackend() noexcept
{
    try {
        return new NearFolders::Backend;
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

} // namespace

// Without the memory for its state the scope holds nothing, and files are reached by their paths.
NearFolders::NearFolders() noexcept
    : m_backend(newBackend())
{
    if (m_backend) {
        m_backend->outer = t_innermost;
        t_innermost = m_backend.get();
    }
}

NearFolders::~NearFolders()
{
    if (!m_backend) {
        return;
    }
    if (m_backend->descriptor >= 0) {
        ::close(m_backend->descriptor);
    }
    t_innermost = m_backend->outer;
}

int NearFolderOf(const std::string& path, std::size_t& nameStart)
{
    NearFolders::Backend* near = t_innermost;
    if (near == nullptr) {
        return -1;
    }
    const auto cut = path.rfind(kPathSeparator);
    if (cut == std::string::npos || cut + 1 >= path.size()) {
        return -1;
    }
    nameStart = cut + 1;
    const std::string_view folder(path.data(), nameStart);
    if (near->descriptor >= 0 && folder == near->folder) {
        return near->descriptor;
    }
    if (near->descriptor >= 0) {
        ::close(near->descriptor);
    }
    // O_PATH: the folder is only a place to start from; it needs no permission to read it.
    near->folder.assign(folder);
    near->descriptor = ::open(ReachablePath(near->folder).c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (near->descriptor < 0) {
        near->folder.clear();
    }
    return near->descriptor;
}

} // namespace veltrim::platform
