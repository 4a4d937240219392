#include "platform/FileOpen.h"

#include "platform/windows/FileInfo.h"

namespace veltrim::platform {

void SyncFileSystemsOf(const std::vector<std::string>& /*paths*/)
{
    // Every output was forced out when it was committed (see AtomicOutput::Commit).
}

bool SyncFile(const FileStream& file)
{
    return ::FlushFileBuffers(handleOf(file.native())) != 0;
}

} // namespace veltrim::platform
