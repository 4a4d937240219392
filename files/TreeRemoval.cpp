#include "files/TreeRemoval.h"

#include "files/Collection.h"
#include "platform/Directory.h"
#include "platform/Error.h"
#include "platform/Paths.h"
#include "platform/QuotedName.h"

namespace veltrim::files {

std::string CannotRemoveText(const std::string& path, int errorCode)
{
    return "Не удалось удалить " + platform::QuotedName(platform::ShownPath(path)) + ". " + SystemErrorText(errorCode);
}

namespace {

// Removes what `directory` holds; `prefix` is its path with a final separator, for the texts.
void removeContents(const platform::Directory& directory, const std::string& prefix, RegularFiles regularFiles,
                    std::vector<std::string>& failures)
{
    int error = 0;
    const auto entries = directory.List(error);
    if (!entries) {
        failures.push_back(CannotListText(prefix, error));
        return;
    }
    for (const auto& entry : *entries) {
        const bool isDirectory = entry.kind == platform::EntryKind::Directory;
        const std::size_t before = failures.size();
        if (isDirectory) {
            const platform::Directory child = directory.OpenChild(entry.name, error);
            if (!child.isOpen()) {
                failures.push_back(CannotRemoveText(prefix + entry.name, error));
                continue;
            }
            removeContents(child, prefix + entry.name + platform::kPathSeparator, regularFiles, failures);
        } else if (entry.kind == platform::EntryKind::RegularFile && regularFiles == RegularFiles::Keep) {
            failures.push_back("Файл " + platform::QuotedName(platform::ShownPath(prefix + entry.name))
                               + " не уничтожен: он появился в каталоге после того, как файлы были собраны");
            continue;
        }
        // A folder that kept something below it cannot go either; that something was named already.
        if (failures.size() == before) {
            if (const int reason = directory.Remove(entry.name, isDirectory)) {
                failures.push_back(CannotRemoveText(prefix + entry.name, reason));
            }
        }
    }
}

// Removes the emptied top directory through its parent, if the name still stands for it.
void removeTop(const std::string& path, const platform::Directory& top, std::vector<std::string>& failures)
{
    const std::string own = platform::ShownPath(path);
    const std::string parentPath = platform::DirectoryPart(own);
    const std::string name = own.substr(parentPath.size());
    if (name.empty()) { // the root of the file system
        failures.push_back(CannotRemoveText(path, platform::kFileBusy));
        return;
    }
    int reason = 0;
    const platform::Directory parent = platform::Directory::Open(parentPath, reason);
    if (reason == 0) {
        const auto named = parent.IdentityOf(name);
        const int lookup = platform::LastError();
        const auto walked = top.Identity();
        if (!named) {
            reason = lookup;
        } else if (!walked || !named->sameFile(*walked)) {
            reason = platform::kFileBusy; // the name now stands for something else, which stays
        } else {
            reason = parent.Remove(name, true);
        }
    }
    if (reason != 0) {
        failures.push_back(CannotRemoveText(path, reason));
    }
}

} // namespace

std::vector<std::string> RemoveDirectoryTree(const std::string& directory, RegularFiles regularFiles)
{
    std::vector<std::string> failures;
    int error = 0;
    const platform::Directory top = platform::Directory::Open(directory, error);
    if (!top.isOpen()) {
        if (!platform::IsNotFound(error)) {
            failures.push_back(CannotRemoveText(directory, error));
        }
        return failures;
    }
    removeContents(top, platform::IncludeTrailingSeparator(directory), regularFiles, failures);
    if (failures.empty()) {
        removeTop(directory, top, failures);
    }
    return failures;
}

} // namespace veltrim::files
