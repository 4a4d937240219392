#include "platform/GuardedFolders.h"

#include "platform/linux/StatIdentity.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace veltrim::platform {

namespace {

// The home folders the account and the environment name; they may differ (a script that sets HOME).
std::vector<std::string> homeFolders()
{
    std::vector<std::string> homes;
    std::vector<char> buffer(16384);
    passwd entry = {};
    passwd* found = nullptr;
    if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr
        && found->pw_dir != nullptr) {
        homes.emplace_back(found->pw_dir);
    }
    if (const char* home = std::getenv("HOME"); home != nullptr) {
        homes.emplace_back(home);
    }
    std::erase_if(homes, [](const std::string& home) { return home.empty() || home.front() != '/'; });
    return homes;
}

void addOnce(std::vector<GuardedFolder>& guarded, const struct stat& status, Guard guard, const std::string& home)
{
    const FileIdentity identity = identityOfStatus(status);
    if (std::none_of(guarded.begin(), guarded.end(), [&](const auto& g) { return g.identity.sameFile(identity); })) {
        guarded.push_back({identity, guard, home});
    }
}

// The home folder and the folders above it, reached through "..": a link on the way to it (a /home
// that points elsewhere) leads to the folders that really hold it.
void addHomeAndAbove(std::vector<GuardedFolder>& guarded, const std::string& home)
{
    int folder = ::open(home.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    struct stat status = {};
    if (folder < 0 || ::fstat(folder, &status) != 0) {
        if (folder >= 0) {
            ::close(folder);
        }
        return; // no such folder: nothing of it to lose
    }
    addOnce(guarded, status, Guard::Home, home);
    for (;;) {
        const int parent = ::openat(folder, "..", O_PATH | O_DIRECTORY | O_CLOEXEC);
        ::close(folder);
        struct stat above = {};
        if (parent < 0 || ::fstat(parent, &above) != 0
            || (above.st_dev == status.st_dev && above.st_ino == status.st_ino)) {
            if (parent >= 0) {
                ::close(parent);
            }
            return; // the root is its own parent, and is guarded already
        }
        addOnce(guarded, above, Guard::HoldsHome, home);
        folder = parent;
        status = above;
    }
}

} // namespace

std::vector<GuardedFolder> GuardedFoldersFor(const std::string& /*tree*/)
{
    std::vector<GuardedFolder> guarded;
    struct stat root = {};
    if (::stat("/", &root) == 0) {
        addOnce(guarded, root, Guard::Root, {});
    }
    for (const std::string& home : homeFolders()) {
        addHomeAndAbove(guarded, home);
    }
    return guarded;
}

} // namespace veltrim::platform
