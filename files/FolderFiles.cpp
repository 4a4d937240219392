#include "files/FolderFiles.h"

#include "files/Collection.h"
#include "files/PathRules.h"
#include "files/TreeWalk.h"
#include "platform/Directory.h"
#include "platform/Error.h"
#include "platform/Paths.h"

#include <string_view>
#include <vector>

namespace veltrim::files {

namespace {

// Counts what TreeWalk finds and keeps of each folder only what names the folders below it.
struct Counter {
    struct Folder {
        std::string path; // with its final separator
        const platform::DirectoryEntry* entries = nullptr; // the listing's, while the folder is walked
    };

    bool stopAtPlainFile = false;
    FolderFiles counted;

    std::string pathOf(const Folder& folder, std::string_view name) const { return folder.path + std::string(name); }
    void listed(Folder& folder, const std::vector<platform::DirectoryEntry>& entries)
    {
        folder.entries = entries.data();
    }
    Folder enter(const Folder& parent, std::size_t entry) const
    {
        return {parent.path + parent.entries[entry].name + platform::kPathSeparator, nullptr};
    }
    void file(const Folder& folder, std::size_t entry, const platform::FileIdentity&)
    {
        ++counted.files;
        counted.encrypted += MatchesMask(folder.entries[entry].name, "*.ciphered") ? 1 : 0;
    }
    bool finished() const { return stopAtPlainFile && counted.encrypted < counted.files; }
};

// A walk that fails anywhere counts nothing, as the batch it stands for would do nothing.
FolderFiles walk(const std::string& folder, bool stopAtPlainFile)
{
    Counter counter{.stopAtPlainFile = stopAtPlainFile, .counted = {}};
    if (!TreeWalk(counter, "*", true, {}).Walk(folder, {platform::IncludeTrailingSeparator(folder), nullptr})) {
        return {};
    }
    return counter.counted;
}

// The folder at `path` walked as a batch takes it; nothing when it is no folder.
std::optional<FolderFiles> count(const std::string& path, bool stopAtPlainFile)
{
    const auto status = platform::StatusAt(path);
    if (!status || status->kind != platform::EntryKind::Directory) {
        return std::nullopt;
    }
    try {
        if (AmbiguousPathText(path)) {
            return FolderFiles{}; // refused by a batch
        }
        return walk(platform::ShownPath(path), stopAtPlainFile);
    } catch (const Error&) {
        return FolderFiles{};
    }
}

} // namespace

std::optional<FolderFiles> CountFolderFiles(const std::string& path)
{
    return count(path, false);
}

bool HoldsOnlyEncryptedFiles(const std::string& path)
{
    const auto counted = count(path, true);
    return counted && counted->files > 0 && counted->encrypted == counted->files;
}

} // namespace veltrim::files
