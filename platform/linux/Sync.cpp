#include "platform/FileOpen.h"

#include "platform/Error.h"
#include "platform/linux/FileOpenShared.h"

#include <set>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace veltrim::platform {

void SyncFileSystemsOf(const std::vector<std::string>& paths)
{
    std::set<dev_t> flushed;
    for (const auto& path : paths) {
        const int fd = ::open(folderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0) {
            throw Error::cannotWrite(path, errno);
        }
        struct stat status = {};
        const bool known = ::fstat(fd, &status) == 0 && flushed.count(status.st_dev) != 0;
        const int result = known ? 0 : ::syncfs(fd);
        const int reason = errno;
        ::close(fd);
        if (result != 0) {
            throw Error::cannotWrite(path, reason);
        }
        flushed.insert(status.st_dev);
    }
}

bool SyncFile(const FileStream& file)
{
    // The data and what is needed to read it back; a change of the modification time alone would
    // cost a journal commit per call and protect nothing.
    return ::fdatasync(file.descriptor()) == 0;
}

} // namespace veltrim::platform
