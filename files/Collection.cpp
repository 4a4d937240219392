#include "files/Collection.h"

#include "platform/Directory.h"
#include "platform/Error.h"
#include "platform/Paths.h"

namespace veltrim::files {

std::vector<std::string> FileList;
int FileCount = 0;

namespace {

char foldLatin(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

void store(std::string path)
{
    const auto index = static_cast<std::size_t>(FileCount);
    if (index < FileList.size()) {
        FileList[index] = std::move(path);
    } else {
        FileList.push_back(std::move(path));
    }
    ++FileCount;
}

} // namespace

bool MatchesMask(std::string_view name, std::string_view mask)
{
    // Greedy matching that backtracks only to the latest "*": linear for masks with one star.
    std::size_t n = 0, m = 0;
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
    while (m < mask.size() && mask[m] == '*') {
        ++m;
    }
    return m == mask.size();
}

void CollectFiles(const std::string& directory, std::string_view mask, bool recurse)
{
    const std::string prefix = platform::IncludeTrailingSeparator(directory);
    const auto entries = platform::ListDirectory(prefix);
    if (!entries) {
        return;
    }
    for (const auto& entry : *entries) {
        if (entry.kind == platform::EntryKind::Directory) {
            if (recurse) {
                CollectFiles(prefix + entry.name, mask, recurse);
            }
        } else if (entry.kind == platform::EntryKind::RegularFile && MatchesMask(entry.name, mask)) {
            store(prefix + entry.name);
        }
    }
}

void CollectBatch(const std::string& directory, std::string_view mask)
{
    FileCount = 0;
    CollectFiles(directory, mask, true);
    if (FileCount == 0) {
        throw Error("В каталоге \"" + directory + "\" нет файлов для обработки");
    }
}

} // namespace veltrim::files
