// The one place where files are opened for the cipher and the wipe, with the sharing rules they need.
#pragma once

#include "platform/FileStream.h"

#include <string>

namespace veltrim::platform {

// Opens an existing regular file for reading, shared with no other user of these functions (an
// exclusive lock that every instance of this program respects). Throws Error::cannotOpen.
FileStream OpenInputFile(const std::string& path);

// Creates `path`, or replaces the file there, for writing, unshared like OpenInputFile. When the
// path designates `input` itself (the same file under any name) it throws Error::cannotCreate before
// anything is truncated, so the input keeps its bytes. A new file takes the input's permission bits.
FileStream CreateOutputFile(const std::string& path, const FileStream& input);

// Opens an existing regular file for overwriting in place: never through a symbolic link, never a
// FIFO or device, never created or truncated. It fails while another instance of this program holds
// the file, and, where the kernel can tell (a write lease), while any other process has it open;
// holding the lease also keeps other programs from opening it while the descriptor stays open.
// Throws Error::cannotOpen.
FileStream OpenFileForWipe(const std::string& path);

// Forces the file's data out to the storage device; false when the system reports a failure.
bool SyncFile(const FileStream& file);

// Deletes a file, or a symbolic link as a link; false on failure.
bool DeleteFile(const std::string& path);
// Removes an empty directory; false on failure.
bool RemoveEmptyDirectory(const std::string& path);

} // namespace veltrim::platform
