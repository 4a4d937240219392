// An overlay's layers, found from its mount options, and a file's place in each of them.
#include "platform/linux/Overlay.h"

#include "platform/Error.h"
#include "platform/WipeReach.h"
#include "platform/linux/MountInfo.h"

#include <cerrno>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace veltrim::platform {

// Beyond the system's error numbers.
const int kInLowerLayer = 4100;
const int kLayersUnknown = 4101;
const int kCopiedUp = 4102;

namespace {

// An overlay's lower folders, top first; "\:" stands for a colon within a name, and "::" marks
// data-only layers, which are layers all the same.
std::vector<std::string> lowerFolders(const std::string& value)
{
    std::vector<std::string> folders;
    std::string current;
    for (std::size_t i = 0; i < value.size(); ++i) {
        if (value[i] == '\\' && i + 1 < value.size()) {
            current += value[++i];
        } else if (value[i] == ':') {
            if (!current.empty()) {
                folders.push_back(current);
            }
            current.clear();
        } else {
            current += value[i];
        }
    }
    if (!current.empty()) {
        folders.push_back(current);
    }
    return folders;
}

std::optional<std::string> pathOfDescriptor(int fd)
{
    char buffer[4096];
    const ssize_t length = ::readlink(("/proc/self/fd/" + std::to_string(fd)).c_str(), buffer, sizeof buffer);
    if (length <= 0 || static_cast<std::size_t>(length) >= sizeof buffer || buffer[0] != '/') {
        return std::nullopt;
    }
    return std::string(buffer, static_cast<std::size_t>(length));
}

// The overlay mount a folder is on, and the folder's path within each of its layers.
struct OverlayPlace {
    MountEntry mount;
    std::string within; // "/a/b": the folder's path below the root of every layer
};

std::optional<OverlayPlace> overlayPlaceOf(int folder)
{
    struct stat status = {};
    if (::fstat(folder, &status) != 0) {
        return std::nullopt;
    }
    auto mount = MountOf(status.st_dev);
    const auto path = pathOfDescriptor(folder);
    if (!mount || mount->type != "overlay" || !path) {
        return std::nullopt;
    }
    const std::string point = mount->point == "/" ? "" : mount->point;
    if (path->compare(0, point.size(), point) != 0) {
        return std::nullopt;
    }
    std::string within = (mount->root == "/" ? "" : mount->root) + path->substr(point.size());
    return OverlayPlace{*mount, within};
}

bool isOverlay(int fd)
{
    struct statfs where = {};
    return ::fstatfs(fd, &where) == 0 && static_cast<std::uint32_t>(where.f_type) == kOverlayType;
}

// Whether the upper layer's file at `inUpper` was copied up from a lower layer: the mark the overlay
// leaves on it (readable by root, or on an overlay of a user's own), or, where the overlay keeps
// inode numbers across a copy-up, a number of the merged file's own that is not the upper file's.
bool copiedUp(const std::string& inUpper, const struct stat& merged, const struct stat& upper)
{
    for (const char* mark :
         {"trusted.overlay.origin", "user.overlay.origin", "trusted.overlay.metacopy", "user.overlay.metacopy"}) {
        if (::lgetxattr(inUpper.c_str(), mark, nullptr, 0) >= 0) {
            return true;
        }
    }
    return merged.st_ino != upper.st_ino;
}

// A file that the upper layer holds as its own is wiped there and nowhere else. Anything else keeps
// text below: a file absent from the upper layer under its path lies in a lower layer (its folder was
// renamed in the merged view), and one copied up and then renamed or moved leaves the lower layer's
// original under its old name.
void refuseUnlessTheUpperLayersOwn(int folder, const std::string& name, const std::string& path,
                                   const OverlayPlace& place)
{
    const auto upper = MountOptionValue(place.mount.options, "upperdir");
    if (!upper) {
        throw Error::cannotOpen(path, kInLowerLayer); // an overlay of lower layers alone
    }
    struct stat merged = {};
    struct stat layer = {};
    if (::fstatat(folder, name.c_str(), &merged, AT_SYMLINK_NOFOLLOW) != 0 || ::stat(upper->c_str(), &layer) != 0
        || !S_ISDIR(layer.st_mode)) {
        throw Error::cannotOpen(path, kLayersUnknown); // another mount namespace's path, or gone
    }
    const std::string inUpper = *upper + place.within + "/" + name;
    struct stat own = {};
    if (::lstat(inUpper.c_str(), &own) != 0) {
        throw Error::cannotOpen(path, errno == ENOENT || errno == ENOTDIR ? kInLowerLayer : kLayersUnknown);
    }
    if (copiedUp(inUpper, merged, own)) {
        throw Error::cannotOpen(path, kCopiedUp);
    }
}

} // namespace

void RefuseOverlayLowerLayer(int folder, const std::string& name, const std::string& path)
{
    if (!isOverlay(folder)) {
        return;
    }
    const auto place = overlayPlaceOf(folder);
    const auto lower = place ? MountOptionValue(place->mount.options, "lowerdir") : std::nullopt;
    const auto layers = lower ? lowerFolders(*lower) : std::vector<std::string>{};
    if (layers.empty()) {
        throw Error::cannotOpen(path, kLayersUnknown);
    }
    for (const auto& layer : layers) {
        struct stat status = {};
        if (::stat(layer.c_str(), &status) != 0 || !S_ISDIR(status.st_mode)) {
            throw Error::cannotOpen(path, kLayersUnknown); // another mount namespace's path, or gone
        }
        const std::string inLayer = layer + place->within + "/" + name;
        if (::lstat(inLayer.c_str(), &status) == 0) {
            throw Error::cannotOpen(path, kInLowerLayer);
        }
        if (errno != ENOENT && errno != ENOTDIR) {
            throw Error::cannotOpen(path, kLayersUnknown);
        }
    }
    refuseUnlessTheUpperLayersOwn(folder, name, path, *place);
}

std::optional<std::string> UpperLayerOf(int folder)
{
    const auto place = overlayPlaceOf(folder);
    return place ? MountOptionValue(place->mount.options, "upperdir") : std::nullopt;
}

} // namespace veltrim::platform
