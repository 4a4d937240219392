// How the Linux backend reaches a file from the folder that the thread's NearFolders holds.
#pragma once

#include <cstddef>
#include <string>

namespace veltrim::platform {

// A descriptor of the folder of `path`'s file, held by the innermost NearFolders of the calling
// thread, with where the file's own name begins in `path`; -1 when no NearFolders lives on the
// thread, when the path ends in a separator, or when the folder cannot be had: the caller then goes
// by the whole path, which reports what is wrong.
int NearFolderOf(const std::string& path, std::size_t& nameStart);

} // namespace veltrim::platform
