// Settling the names of a batch's copies before any is made: which would take the name of another
// file of the batch or of another copy, and which files are the earlier outputs of others.
#include "files/BatchMembers.h"

#include "platform/Directory.h"
#include "platform/Paths.h"

#include <algorithm>
#include <cstring>

namespace veltrim::files {

using namespace batch;

void Batch::settleCopyNames(const Members& members)
{
    const Naming& name = m_naming;
    // A copy must never take the place of another file of the batch, nor of another file's copy:
    // `x` before `x.ciphered`, or `a.ciphered` and `a.ciphered.ciphered` both decrypted to `a`. A copy
    // lands in its source's folder, so each group of folders of one path is settled on its own, by
    // hashes of the paths, their strings compared only where two hashes agree.
    enum Kind : std::uint8_t { kListed, kCopy };
    struct Entry {
        std::uint64_t hash;
        std::uint32_t file; // FileTable::kNone for an entry listed that is no file of the batch
        Kind kind;
        // Of an entry of a folder's listing (not a path as it was given): its folder, among `places`,
        // and where its name is in `listedNames`.
        std::uint32_t place = FileTable::kNone;
        std::uint32_t listedName = FileTable::kNone;
        bool operator<(const Entry& other) const
        {
            return std::tie(hash, kind, file) < std::tie(other.hash, other.kind, other.file);
        }
    };
    std::vector<Entry> entries;
    std::vector<std::string> places;
    std::string listedNames; // of one group, each ended by a zero byte
    const auto keepName = [&](std::string_view entryName) {
        if (listedNames.size() >= FileTable::kNone) {
            throw std::bad_alloc();
        }
        const auto at = static_cast<std::uint32_t>(listedNames.size());
        listedNames.append(entryName).push_back('\0');
        return at;
    };
    const auto copyOf = [&](const std::string& path) { return platform::ShownPath(name(path)); };
    const auto isListedAs = [&](const Entry& listed, const std::string& copy) {
        if (listed.listedName == FileTable::kNone) {
            return false;
        }
        const std::string& folder = places[listed.place];
        const char* const spelt = listedNames.c_str() + listed.listedName;
        return copy.size() == folder.size() + std::strlen(spelt) && copy.compare(0, folder.size(), folder) == 0
               && copy.compare(folder.size(), std::string::npos, spelt) == 0;
    };
    // Entries of one hash: the names listed first, then the copies in the order of their files.
    const auto settleRun = [&](const Entry* first, const Entry* last) {
        const Entry* const copies = std::find_if(first, last, [](const Entry& e) { return e.kind == kCopy; });
        for (const Entry* c = copies; c != last; ++c) {
            std::uint8_t& marks = m_files.marks(c->file);
            if (copies != first) {
                marks &= ~kCopyNameIsNew; // the name may have been listed
            }
            const std::string copy = copyOf(m_files.path(c->file));
            if (std::any_of(first, copies, [&](const Entry& l) { return isListedAs(l, copy); })) {
                marks |= kCopyNameListed;
            }
            const bool replaces = copy != m_files.path(c->file) && std::any_of(first, copies, [&](const Entry& l) {
                                      return l.file != FileTable::kNone && m_files.path(l.file) == copy;
                                  });
            const Entry* const earlier = replaces ? c : std::find_if(copies, c, [&](const Entry& e) {
                return copyOf(m_files.path(e.file)) == copy;
            });
            if (replaces) {
                marks |= kCopyReplacesSource;
            } else if (earlier != c) {
                marks |= kCopyNameTaken;
                m_sameCopyAs[c->file] = earlier->file;
            }
        }
    };
    std::string listedPath; // one buffer for every entry's path
    members.groups().ForEach([&](auto first, auto last) {
        entries.clear();
        places.clear();
        listedNames.clear();
        std::map<std::string, std::size_t> given; // how many files were given by their paths, by folder
        for (auto at = first; at != last; ++at) {
            const bool listed = m_files.listed(at->second);
            const std::string folder = m_files.folderPath(at->second);
            const auto place = static_cast<std::uint32_t>(places.size());
            places.push_back(folder);
            m_files.ForEachListed(at->second, [&](std::string_view entry, std::uint32_t file) {
                listedPath.assign(folder).append(entry);
                entries.push_back(
                    {HashOf(listedPath), file, kListed, place, listed ? keepName(entry) : FileTable::kNone});
                if (file == FileTable::kNone) {
                    return;
                }
                // The entry of a file of the batch is its own path.
                const std::string copy = copyOf(listedPath);
                entries.push_back({HashOf(copy), file, kCopy});
                // Only a copy in its source's folder can be new to it.
                const bool inFolder = m_files.tree(file) != kNoTree && platform::DirectoryPart(copy) == folder;
                m_files.marks(file) = inFolder ? kCopyNameIsNew : 0;
                if (!listed) {
                    ++given[folder];
                }
            });
        }
        // Where several files of one folder were given by their paths, that folder is listed here once,
        // instead of once for each of their outputs that finds a file in its place.
        for (const auto& [folder, files] : given) {
            if (files < 2) {
                continue;
            }
            auto read = platform::ListDirectory(folder);
            if (!read) {
                continue;
            }
            const auto place = static_cast<std::uint32_t>(places.size());
            places.push_back(folder);
            for (const platform::DirectoryEntry& entry : *read) {
                listedPath.assign(folder).append(entry.name);
                entries.push_back({HashOf(listedPath), FileTable::kNone, kListed, place, keepName(entry.name)});
            }
        }
        std::sort(entries.begin(), entries.end());
        for (std::size_t k = 0; k < entries.size();) {
            std::size_t end = k + 1;
            while (end < entries.size() && entries[end].hash == entries[k].hash) {
                ++end;
            }
            if (end - k > 1) {
                settleRun(entries.data() + k, entries.data() + end);
            }
            k = end;
        }
    });
}

void Batch::dropEarlierOutputs()
{
    // A copy lands in its source's folder, as a rule, so each group of folders of one path is looked
    // through on its own, by hashes of the paths, their strings compared only where two hashes agree;
    // the few copies named into another folder are looked for among all the files afterwards.
    const std::size_t count = m_files.size();
    std::vector<bool> earlier(count, false);
    bool any = false;
    const auto drop = [&](std::uint32_t file) {
        earlier[file] = true;
        any = true;
    };
    std::vector<std::pair<std::uint64_t, std::uint32_t>> paths; // of one group: (hash of the path, file)
    std::vector<std::pair<std::uint64_t, std::uint32_t>> elsewhere; // (hash of the copy's path, file)
    FolderGroups(m_files).ForEach([&](auto first, auto last) {
        paths.clear();
        for (auto at = first; at != last; ++at) {
            const std::string folder = m_files.folderPath(at->second);
            m_files.ForEachListed(at->second, [&](std::string_view name, std::uint32_t file) {
                if (file != FileTable::kNone) {
                    paths.emplace_back(HashOf(folder + std::string(name)), file);
                }
            });
        }
        std::sort(paths.begin(), paths.end());
        for (auto at = first; at != last; ++at) {
            const std::string folder = m_files.folderPath(at->second);
            m_files.ForEachListed(at->second, [&](std::string_view name, std::uint32_t file) {
                if (file == FileTable::kNone) {
                    return;
                }
                const std::string path = folder + std::string(name);
                const std::string copy = m_naming(path);
                if (copy == path) {
                    return;
                }
                const std::uint64_t key = HashOf(copy);
                if (platform::DirectoryPart(copy) != folder) {
                    elsewhere.emplace_back(key, file);
                    return;
                }
                for (auto same = std::lower_bound(paths.begin(), paths.end(), std::pair(key, std::uint32_t{0}));
                     same != paths.end() && same->first == key; ++same) {
                    if (same->second != file && m_files.path(same->second) == copy) {
                        drop(same->second);
                    }
                }
            });
        }
    });
    if (!elsewhere.empty()) {
        std::sort(elsewhere.begin(), elsewhere.end());
        for (std::size_t j = 0; j < count; ++j) {
            const std::string path = m_files.path(j);
            const std::uint64_t key = HashOf(path);
            for (auto at = std::lower_bound(elsewhere.begin(), elsewhere.end(), std::pair(key, std::uint32_t{0}));
                 at != elsewhere.end() && at->first == key; ++at) {
                if (at->second != j && m_naming(m_files.path(at->second)) == path) {
                    drop(static_cast<std::uint32_t>(j));
                }
            }
        }
    }
    if (any) {
        m_files.Retain([&](std::size_t i) { return !earlier[i]; });
        m_settled = m_files.size();
    }
}

} // namespace veltrim::files
