#include "platform/FileOpen.h"

#include "platform/Error.h"
#include "platform/Workers.h"
#include "platform/linux/Descriptor.h"
#include "platform/linux/FileOpenShared.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <limits>
#include <mutex>
#include <set>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace veltrim::platform {

namespace {

// A flush of a file, or of a folder's entries; 0 or the reason.
int flushed(const std::string& path, bool folder)
{
    const int fd =
        ::open(ReachablePath(path).c_str(), (folder ? O_RDONLY | O_DIRECTORY : O_RDONLY | O_NOFOLLOW) | O_CLOEXEC);
    if (fd < 0) {
        return errno;
    }
    const int result = folder ? ::fsync(fd) : ::fdatasync(fd);
    const int reason = result == 0 ? 0 : errno;
    ::close(fd);
    return reason;
}

} // namespace

void SyncFiles(const std::vector<std::string>& paths)
{
    SyncFiles(paths.size(), [&](std::size_t i) { return paths[i]; });
}

void SyncFiles(std::size_t count, const std::function<std::string(std::size_t index)>& pathOf)
{
    // The files by their place, then each folder once, known by the first of its files; a failure is
    // known by the place of its path.
    std::vector<std::pair<std::string, std::size_t>> folders;
    std::set<std::string> seen;
    std::string last;
    for (std::size_t i = 0; i < count; ++i) {
        // A batch's files come folder by folder: most have the folder of the one before.
        if (std::string folder = folderOf(pathOf(i)); folder != last) {
            last = folder;
            if (seen.insert(folder).second) {
                folders.emplace_back(std::move(folder), i);
            }
        }
    }
    const std::size_t items = count + folders.size();
    std::atomic<std::size_t> next{0};
    std::mutex failures;
    std::size_t firstFailed = std::numeric_limits<std::size_t>::max();
    int firstReason = 0;
    const auto flushSome = [&] {
        for (std::size_t k = next++; k < items; k = next++) {
            const bool folder = k >= count;
            const std::size_t given = folder ? folders[k - count].second : k;
            if (const int reason = flushed(folder ? folders[k - count].first : pathOf(k), folder); reason != 0) {
                const std::lock_guard lock(failures);
                if (given < firstFailed) {
                    firstFailed = given;
                    firstReason = reason;
                }
            }
        }
    };
    // Many at once, on the workers: a file system commits its journal once for all the flushes
    // waiting on it, so many cost little more than one (see the README's figures).
    Spread(std::min(kWaitsAtOnce, items), flushSome);
    if (firstFailed < count) {
        throw Error::cannotWrite(pathOf(firstFailed), firstReason);
    }
}

bool SyncFile(const FileStream& file)
{
    // The data and what is needed to read it back; a change of the modification time alone would
    // cost a journal commit per call and protect nothing.
    return ::fdatasync(DescriptorOf(file)) == 0;
}

} // namespace veltrim::platform
