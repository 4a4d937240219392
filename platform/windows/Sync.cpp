#include "platform/FileOpen.h"

#include "platform/windows/FileInfo.h"

namespace veltrim::platform {

void SyncFiles(const std::vector<std::string>& /*paths*/)
{
    // Every output was forced out, file and name, when it was committed (see AtomicOutput::Commit).
}

void SyncFiles(std::size_t /*count*/, const std::function<std::string(std::size_t index)>& /*pathOf*/) {}

bool SyncFile(const FileStream& file)
{
    return ::FlushFileBuffers(handleOf(file.native())) != 0;
}

} // namespace veltrim::platform
