#include "platform/FileOpen.h"

#include "platform/Error.h"
#include "platform/linux/FileOpenShared.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <limits>
#include <mutex>
#include <system_error>
#include <thread>
#include <unordered_map>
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

// How many flushes wait for the device at once: a file system commits its journal once for all the
// flushes waiting on it, so many at once cost little more than one (see the README's figures).
constexpr std::size_t kFlushesAtOnce = 64;

// Of the paths `pathOf` gives, the first of each folder, in their order. The folders are told apart by
// hashes of their paths, compared as text only where two hashes agree: a list of the folders
// themselves would cost a tree of one file a folder as much as a list of the paths.
std::vector<std::size_t> firstOfEachFolder(std::size_t count, const std::function<std::string(std::size_t)>& pathOf)
{
    std::vector<std::size_t> firsts;
    std::unordered_multimap<std::uint64_t, std::size_t> seen; // by the folder's hash, into firsts
    std::string previous;
    for (std::size_t i = 0; i < count; ++i) {
        std::string folder = folderOf(pathOf(i));
        if (i > 0 && folder == previous) {
            continue; // the paths of one folder mostly come together
        }
        const std::uint64_t hash = std::hash<std::string>{}(folder);
        const auto [first, last] = seen.equal_range(hash);
        const bool known = std::any_of(
            first, last, [&](const auto& entry) { return folderOf(pathOf(firsts[entry.second])) == folder; });
        if (!known) {
            seen.emplace(hash, firsts.size());
            firsts.push_back(i);
        }
        previous = std::move(folder);
    }
    return firsts;
}

} // namespace

void SyncFiles(const std::vector<std::string>& paths)
{
    SyncFiles(paths.size(), [&](std::size_t i) { return paths[i]; });
}

void SyncFiles(std::size_t count, const std::function<std::string(std::size_t index)>& pathOf)
{
    // The files, then each folder once, named by the first of its paths: items from `count` on are
    // folders. A failure is known by the place of its path among the paths.
    const std::vector<std::size_t> folders = firstOfEachFolder(count, pathOf);
    const auto itemCount = count + folders.size();
    const auto flushedItem = [&](std::size_t k) {
        return k < count ? flushed(pathOf(k), false) : flushed(folderOf(pathOf(folders[k - count])), true);
    };
    const auto givenAs = [&](std::size_t k) { return k < count ? k : folders[k - count]; };
    std::atomic<std::size_t> next{0};
    std::mutex failures;
    std::size_t firstFailed = std::numeric_limits<std::size_t>::max();
    int firstReason = 0;
    const auto flushSome = [&] {
        for (std::size_t k = next++; k < itemCount; k = next++) {
            if (const int reason = flushedItem(k); reason != 0) {
                const std::lock_guard lock(failures);
                if (givenAs(k) < firstFailed) {
                    firstFailed = givenAs(k);
                    firstReason = reason;
                }
            }
        }
    };
    std::vector<std::thread> flushers;
    for (std::size_t t = 1; t < std::min(kFlushesAtOnce, itemCount); ++t) {
        try {
            flushers.emplace_back(flushSome);
        } catch (const std::system_error&) {
            break; // no more threads: the ones there are do the rest
        }
    }
    flushSome();
    for (auto& flusher : flushers) {
        flusher.join();
    }
    if (firstFailed < count) {
        throw Error::cannotWrite(pathOf(firstFailed), firstReason);
    }
}

bool SyncFile(const FileStream& file)
{
    // The data and what is needed to read it back; a change of the modification time alone would
    // cost a journal commit per call and protect nothing.
    return ::fdatasync(file.descriptor()) == 0;
}

} // namespace veltrim::platform
