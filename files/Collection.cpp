#include "files/Collection.h"

#include "files/TreeWalk.h"

#include "platform/Directory.h"
#include "platform/Error.h"
#include "platform/Paths.h"
#include "platform/QuotedName.h"

#include <algorithm>

namespace veltrim::files {

std::vector<CollectedFile> FileList;
int FileCount = 0;

namespace {

char foldLatin(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

void store(std::string path, const platform::FileIdentity& identity)
{
    // FileCount, not the vector's size, marks the end: with a count of 2 and five old entries,
    // entry 2 is overwritten and the vector stays at five.
    const auto index = static_cast<std::size_t>(FileCount);
    if (index < FileList.size()) {
        FileList[index] = {std::move(path), identity};
    } else {
        FileList.push_back({std::move(path), identity});
    }
    ++FileCount;
}

// Keeps each file's whole path in FileList.
struct ListSink {
    struct Folder {
        std::string prefix; // the folder's path with its final separator
        // Borrowed, not owned: listed must set it before enter or file index through it.
        const platform::DirectoryEntry* entries = nullptr; // the listing's, while the folder is walked
    };

    static std::string pathOf(const Folder& folder, std::string_view name) { return folder.prefix + std::string(name); }
    static void listed(Folder& folder, const std::vector<platform::DirectoryEntry>& entries)
    {
        folder.entries = entries.data();
    }
    static Folder enter(const Folder& parent, std::size_t entry)
    {
        return {parent.prefix + parent.entries[entry].name + platform::kPathSeparator};
    }
    static void file(const Folder& folder, std::size_t entry, const platform::FileIdentity& identity)
    {
        store(folder.prefix + folder.entries[entry].name, identity);
    }
};

} // namespace

bool MatchesMask(std::string_view name, std::string_view mask)
{
    // Greedy matching that backtracks only to the latest "*": linear for masks with one star.
    std::size_t n = 0, m = 0;
    // For "*.c" and "a.b.c", the first full stop matches but "b" is not "c", so the star takes one
    // more character and matching resumes after it, until the last ".c" fits.
    std::size_t starMask = std::string_view::npos, starName = 0;
    while (n < name.size()) {
        if (m < mask.size() && mask[m] == '*') {
            starMask = m++;
            starName = n;
        } else if (m < mask.size() && foldLatin(mask[m]) == foldLatin(name[n])) {
            ++m;
            ++n;
        } else if (starMask != std::string_view::npos) {
            m = starMask + 1;
            n = ++starName;
        } else {
            return false;
        }
    }
    // Stars left over stand for empty runs, so "a*" takes "a".
    while (m < mask.size() && mask[m] == '*') {
        ++m;
    }
    return m == mask.size();
}

void CollectFiles(const std::string& directory, std::string_view mask, bool recurse, const CollectionFailure& failed)
{
    ListSink sink;
    TreeWalk(sink, mask, recurse, failed).Walk(directory, {platform::IncludeTrailingSeparator(directory)});
}

std::string CannotListText(const std::string& directory, int errorCode)
{
    return "Не удалось прочитать каталог " + platform::QuotedName(platform::ShownPath(directory)) + ". "
           + SystemErrorText(errorCode);
}

std::string GuardedFolderText(const std::string& directory, const platform::GuardedFolder& guarded)
{
    const std::string folder = "Каталог " + platform::QuotedName(platform::ShownPath(directory)) + " не уничтожен: ";
    switch (guarded.guard) {
    case platform::Guard::Root:
        return folder
               + "это корень файловой системы, и с ним было бы уничтожено всё, что на ней есть. Ничего не тронуто";
    case platform::Guard::Home:
        return folder + "это ваша домашняя папка. Ничего в ней не тронуто: укажите то, что в ней нужно уничтожить";
    case platform::Guard::HoldsHome: break;
    }
    return folder + "в нём лежит ваша домашняя папка " + platform::QuotedName(platform::ShownPath(guarded.home))
           + ". Ничего в нём не тронуто";
}

std::string MountPointLeftText(const std::string& directory)
{
    return "Каталог " + platform::QuotedName(platform::ShownPath(directory))
           + " не тронут: в нём смонтирована другая файловая система (флешка, сетевой диск, другой раздел), а "
             "уничтожение каталога на неё не переходит. Каталоги над ним не удалены. Чтобы уничтожить и её файлы, "
             "укажите этот каталог отдельно";
}

} // namespace veltrim::files
