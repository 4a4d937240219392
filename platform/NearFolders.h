// Folder-relative access for a thread that works through a tree's files one after another.
#pragma once

#include <string>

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

#ifndef _WIN32
    // The scope of the calling thread, if one lives.
    static NearFolders* current() noexcept;
    // A descriptor of `folder` (a path's directory part, its separator included), or -1 when it
    // cannot be had: the caller then goes by the whole path, which reports what is wrong.
    int descriptorOf(const std::string& folder);

private:
    NearFolders* m_outer;
    std::string m_folder;
    int m_descriptor = -1;
#endif
};

} // namespace veltrim::platform
