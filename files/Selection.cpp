#include "files/Selection.h"

#include "files/Batch.h"
#include "files/Collection.h"
#include "files/FolderFiles.h"
#include "files/PathRules.h"
#include "platform/Directory.h"
#include "platform/Error.h"
#include "platform/Paths.h"

#include <set>

namespace veltrim::files {

namespace {

bool isFolder(const std::string& path)
{
    const auto status = platform::StatusAt(path);
    return status && status->kind == platform::EntryKind::Directory;
}

// The path as the batch compares it; as given when it cannot be made absolute.
std::string comparable(const std::string& path)
{
    try {
        return platform::ShownPath(path);
    } catch (const Error&) {
        return path;
    }
}

} // namespace

SelectionCount CountSelection(const std::vector<std::string>& items)
{
    SelectionCount count;
    for (const std::string& item : items) {
        ++(isFolder(item) ? count.folders : count.files);
    }
    return count;
}

bool AllEncrypted(const std::vector<std::string>& items)
{
    for (const std::string& item : items) {
        if (isFolder(item)) {
            if (!HoldsOnlyEncryptedFiles(item)) {
                return false;
            }
        } else if (!HasCipheredExtension(item)) {
            return false;
        }
    }
    return !items.empty();
}

std::size_t EncryptedAgain(const std::vector<std::string>& items)
{
    std::set<std::string> selected;
    for (const std::string& item : items) {
        selected.insert(comparable(item));
    }
    std::size_t again = 0;
    for (const std::string& item : items) {
        if (const auto folder = CountFolderFiles(item)) {
            again += folder->encrypted;
            continue;
        }
        if (!MatchesMask(item.substr(FileNameStart(item)), "*.ciphered")) {
            continue;
        }
        const std::string path = comparable(item);
        const bool earlierOutput =
            HasCipheredExtension(path) && selected.contains(path.substr(0, path.size() - kCipheredExtension.size()));
        again += earlierOutput ? 0 : 1;
    }
    return again;
}

} // namespace veltrim::files
