#include "files/BatchMembers.h"

#include "platform/Paths.h"

#include <algorithm>

namespace veltrim::files {

namespace batch {

std::uint64_t HashOf(std::string_view text)
{
    return std::hash<std::string_view>{}(text);
}

FolderGroups::FolderGroups(const FileTable& files)
{
    m_folders.reserve(files.folderCount());
    for (std::uint32_t f = 0; f < files.folderCount(); ++f) {
        m_folders.push_back({HashOf(platform::FileSet::FoldCase(files.folderPath(f))), f});
    }
    std::sort(m_folders.begin(), m_folders.end());
}

std::pair<FolderGroups::Entries::const_iterator, FolderGroups::Entries::const_iterator> FolderGroups::GroupOf(
    std::string_view folder) const
{
    const std::uint64_t key = HashOf(platform::FileSet::FoldCase(folder));
    return std::equal_range(m_folders.begin(), m_folders.end(), std::pair(key, std::uint32_t{0}),
                            [](const auto& a, const auto& b) { return a.first < b.first; });
}

} // namespace batch

using namespace batch;

Batch::Members::Members(FileTable& files, const Naming& name)
    : m_files(files)
    , m_name(name)
    , m_groups(files)
{
}

bool Batch::Members::ListedAsItIs(std::size_t member, std::string_view path) const
{
    return (m_files.marks(member) & kCopyNameListed) != 0 && path == platform::ShownPath(m_name(m_files.path(member)));
}

void Batch::Members::Joined(std::size_t member, std::string_view /*path*/)
{
    const std::lock_guard lock(m_lock);
    m_joined[member] = true;
}

bool Batch::Members::Holds(const platform::FileIdentity& file) const
{
    const auto key = m_files.keyOf(file);
    if (!key) {
        return false;
    }
    // Asked only where a destination exists already: a batch of new copies never pays for it.
    std::call_once(m_sorted, [&] {
        m_byIdentity.reserve(m_files.size());
        for (std::size_t i = 0; i < m_files.size(); ++i) {
            if (m_files.known(i)) {
                m_byIdentity.push_back(static_cast<std::uint32_t>(i));
            }
        }
        std::sort(m_byIdentity.begin(), m_byIdentity.end(),
                  [&](std::uint32_t a, std::uint32_t b) { return m_files.fileKey(a) < m_files.fileKey(b); });
    });
    const auto at = std::lower_bound(m_byIdentity.begin(), m_byIdentity.end(), *key,
                                     [&](std::uint32_t i, const auto& wanted) { return m_files.fileKey(i) < wanted; });
    return at != m_byIdentity.end() && m_files.fileKey(*at) == *key;
}

bool Batch::Members::HoldsPath(std::string_view path) const
{
    const std::string folder = platform::DirectoryPart(path);
    const std::string_view name = path.substr(folder.size());
    const auto [first, last] = m_groups.GroupOf(folder);
    for (auto at = first; at != last; ++at) {
        bool listed = false;
        if (m_files.folderPath(at->second) == folder) {
            m_files.ForEachListed(at->second, [&](std::string_view entry, std::uint32_t file) {
                listed = listed || (file != FileTable::kNone && entry == name);
            });
        }
        if (listed) {
            return true;
        }
    }
    const auto same = SpellingsOf(path);
    return std::find(same.begin(), same.end(), path) != same.end();
}

std::vector<std::string> Batch::Members::SpellingsOf(std::string_view path) const
{
    const std::string folded = FoldCase(path);
    const std::uint64_t key = HashOf(folded);
    std::vector<std::string> found;
    const std::lock_guard lock(m_lock);
    const auto& copies = copiesOfGroup(platform::DirectoryPart(path));
    for (auto at = std::lower_bound(copies.begin(), copies.end(), std::pair(key, std::uint32_t{0}));
         at != copies.end() && at->first == key; ++at) {
        if (m_joined[at->second]) {
            std::string copy = m_name(m_files.path(at->second));
            if (FoldCase(copy) == folded) {
                found.push_back(std::move(copy));
            }
        }
    }
    return found;
}

const Batch::Members::Copies& Batch::Members::copiesOfGroup(std::string_view folder) const
{
    static const Copies none;
    const auto [first, last] = m_groups.GroupOf(folder);
    if (first == last) {
        return none;
    }
    const std::uint64_t group = first->first;
    for (const auto& [kept, copies] : m_kept) {
        if (kept == group) {
            return copies;
        }
    }
    if (m_kept.size() == kGroupsKept) {
        m_kept.pop_front();
    }
    Copies& copies = m_kept.emplace_back(group, Copies{}).second;
    for (auto at = first; at != last; ++at) {
        m_files.ForEachListed(at->second, [&](std::string_view, std::uint32_t file) {
            if (file != FileTable::kNone) {
                copies.emplace_back(HashOf(FoldCase(m_name(m_files.path(file)))), file);
            }
        });
    }
    std::sort(copies.begin(), copies.end());
    return copies;
}

} // namespace veltrim::files
