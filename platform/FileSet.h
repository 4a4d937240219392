// The files of a batch, known by identity and by the spelling their folders store, shared by the
// batch's threads: on a file system that ignores letter case, two different names may reach one file,
// and some such file systems (FUSE) give one file another inode number under each spelling.
#pragma once

#include "platform/Error.h"
#include "platform/FileOpen.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace veltrim::platform {

// On its own it keeps what it is given; a batch with its own record of its files overrides the
// queries and Joined.
class FileSet {
public:
    FileSet() = default;
    virtual ~FileSet() = default;
    FileSet(const FileSet&) = delete;
    FileSet& operator=(const FileSet&) = delete;

    // Known from the start: identities, and paths as their folders store them (as listed).
    template <typename Identities, typename Paths>
    FileSet(const Identities& identities, const Paths& paths)
    {
        for (const FileIdentity& file : identities) {
            m_initialFiles.push_back(key(file));
        }
        for (std::string_view path : paths) {
            m_initialPaths.push_back(hash(path));
        }
        std::sort(m_initialFiles.begin(), m_initialFiles.end());
        std::sort(m_initialPaths.begin(), m_initialPaths.end());
    }

    // An output is in place as `path`; `member` is the OutputGuard's.
    virtual void Joined(std::size_t /*member*/, std::string_view path)
    {
        const std::lock_guard lock(m_lock);
        m_addedPaths.emplace(hash(FoldCase(path)), std::string(path));
    }

    virtual bool Holds(const FileIdentity& file) const
    {
        return std::binary_search(m_initialFiles.begin(), m_initialFiles.end(), key(file));
    }

    // Whether `path` is a file of the set: known from the start under it, or an output put in place
    // as it. The paths known from the start are kept as 64-bit hashes, a few bytes a file for large
    // trees: a collision could only refuse a copy, never let one replace a file.
    virtual bool HoldsPath(std::string_view path) const
    {
        if (std::binary_search(m_initialPaths.begin(), m_initialPaths.end(), hash(path))) {
            return true;
        }
        const auto same = SpellingsOf(path);
        return std::find(same.begin(), same.end(), path) != same.end();
    }

    // The outputs in place whose paths differ from `path` at most in letter case.
    virtual std::vector<std::string> SpellingsOf(std::string_view path) const
    {
        const std::string folded = FoldCase(path);
        std::vector<std::string> found;
        const std::lock_guard lock(m_lock);
        const auto [first, last] = m_addedPaths.equal_range(hash(folded));
        for (auto it = first; it != last; ++it) {
            if (FoldCase(it->second) == folded) {
                found.push_back(it->second);
            }
        }
        return found;
    }

    // Whether `path`, the destination of `member`'s output, was an entry of its folder under exactly
    // this spelling when the batch listed that folder. Only the batch's own outputs change the
    // folder's entries of those letters meanwhile, and IsBatchFile asks only while none of them has a
    // name of the same letters: the folder then still stores `path` as it is, and need not be listed
    // again for each output. On its own the set has listed no folder.
    virtual bool ListedAsItIs(std::size_t /*member*/, std::string_view /*path*/) const { return false; }

    // Taken by an output of the batch while it puts itself in place: where a rename cannot refuse to
    // replace, the look at the destination and the rename are one step for the batch.
    std::mutex& CommitTurn() { return m_commitTurn; }

    // Latin and Cyrillic capitals as small letters, the rest as it is: what a file system that ignores
    // case takes for the same name.
    static std::string FoldCase(std::string_view text);

private:
    using Key = std::pair<std::uint64_t, std::uint64_t>;
    static Key key(const FileIdentity& file) { return {file.device, file.inode}; }
    static std::uint64_t hash(std::string_view path) { return std::hash<std::string_view>{}(path); }

    // Sorted; never changed after construction, so read without the lock.
    std::vector<Key> m_initialFiles;
    std::vector<std::uint64_t> m_initialPaths;
    mutable std::mutex m_lock;
    std::mutex m_commitTurn;
    std::unordered_multimap<std::uint64_t, std::string> m_addedPaths; // by the hash of the folded path
};

// An output whose destination turned out to be one of the files it must not replace. Its text is
// the destination's path.
class InTheWay : public Error {
public:
    using Error::Error;
};

// Whether the existing entry at `path`, whose identity is `identity`, is one of `batch`'s files:
// by identity, or by the spelling its folder stores where that differs from the path's own. `path` is
// the destination of the output made for `member`.
bool IsBatchFile(const FileSet& batch, std::size_t member, const std::string& path, const FileIdentity& identity);

} // namespace veltrim::platform
