// Folder-relative access for a thread that works through a tree's files one after another.
#pragma once

#include <memory>

namespace veltrim::platform {

// While one lives on a thread, the files that the thread opens, creates and names through
// FileOpen.h are reached from their folder, which stays open from one file to the next in the same
// folder: the folders above it are not looked up again for every file. The folder is the one its
// path named when it was first reached. It is let go when the thread needs another folder and when
// the scope ends, so that nothing stays open after the work (a drive can be ejected). Linux; on
// Windows nothing changes.
class NearFolders {
public:
    NearFolders() noexcept;
    ~NearFolders();
    NearFolders(const NearFolders&) = delete;
    NearFolders& operator=(const NearFolders&) = delete;

    // The folder held open and the scope around this one on the thread; each backend defines it
    // (platform/linux/NearFolders.h reaches it).
    struct Backend;

private:
    std::unique_ptr<Backend> m_backend;
};

} // namespace veltrim::platform
