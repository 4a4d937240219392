// What the parts of a batch share about its files: the marks each file carries in the table, the
// folders grouped by path whatever its letter case, and the batch's files as their outputs see them.
#pragma once

#include "files/Batch.h"

#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace veltrim::files::batch {

// What settling the copies' names and making them tells of each file, in FileTable::marks.
enum Mark : std::uint8_t {
    kCopyNameIsNew = 1, // its folder was listed without the copy's name
    kCopyReplacesSource = 2, // the copy's name is another file's of the batch
    kCopyNameTaken = 4, // an earlier file's copy has the same name
    kCopied = 8, // the copy is complete and in place
    kDigested = 16, // the copy was made by EncryptFile or DecryptFile
    kHasDigest = 32,
    kLeftReadable = 64, // the format left the copy readable: its source is kept
    kCopyNameListed = 128, // its folder's listing had the copy's name, spelt as it is
};

std::uint64_t HashOf(std::string_view text);

// The folders of the table in groups of one path, whatever its letter case: the copies of a file land
// in its folder, so every question about a copy's name is one of its group.
class FolderGroups {
public:
    explicit FolderGroups(const FileTable& files);

    // Calls visit(first, end) for each group, as a range of pairs (hash, folder).
    template <typename Visit>
    void ForEach(Visit visit) const
    {
        for (auto at = m_folders.begin(); at != m_folders.end();) {
            auto end = at;
            while (end != m_folders.end() && end->first == at->first) {
                ++end;
            }
            visit(at, end);
            at = end;
        }
    }

    // The folders whose path is `folder` in any letter case (and now and then another).
    using Entries = std::vector<std::pair<std::uint64_t, std::uint32_t>>;
    std::pair<Entries::const_iterator, Entries::const_iterator> GroupOf(std::string_view folder) const;

private:
    Entries m_folders; // by the hash of the folded path
};

} // namespace veltrim::files::batch

namespace veltrim::files {

// The batch's files as the outputs see them: known by identity, by their paths as listed, and,
// once in place, each copy by its path. Kept in the table itself, a few bytes a file.
class Batch::Members final : public platform::FileSet {
public:
    Members(FileTable& files, const Naming& name);

    const batch::FolderGroups& groups() const { return m_groups; }

    bool ListedAsItIs(std::size_t member, std::string_view path) const override;
    void Joined(std::size_t member, std::string_view path) override;
    bool Holds(const platform::FileIdentity& file) const override;
    bool HoldsPath(std::string_view path) const override;
    std::vector<std::string> SpellingsOf(std::string_view path) const override;

private:
    using Copies = std::vector<std::pair<std::uint64_t, std::uint32_t>>;
    // The copies' names of the files of the folder's group, by the hash of the folded path. Kept for
    // the groups asked about latest: each worker goes through a folder's files at a time, and the group
    // it asks about again is found without every path of it made anew. Called with the lock, which the
    // caller holds while it reads what is returned.
    const Copies& copiesOfGroup(std::string_view folder) const;
    // More than the groups that the workers are in at once.
    static constexpr std::size_t kGroupsKept = 64;

    const FileTable& m_files;
    const Naming& m_name;
    batch::FolderGroups m_groups;
    mutable std::once_flag m_sorted;
    mutable std::vector<std::uint32_t> m_byIdentity; // sorted by FileTable::fileKey
    mutable std::mutex m_lock;
    std::vector<bool> m_joined = std::vector<bool>(m_files.size(), false);
    mutable std::deque<std::pair<std::uint64_t, Copies>> m_kept; // the latest last
};

} // namespace veltrim::files
