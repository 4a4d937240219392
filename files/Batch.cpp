#include "files/Batch.h"

#include "cipher/Pipeline.h"
#include "files/Collection.h"
#include "files/LinkRefusal.h"
#include "files/PathRules.h"
#include "files/TreeRemoval.h"
#include "files/Unprotected.h"
#include "files/Wipe.h"
#include "platform/Directory.h"
#include "platform/Error.h"
#include "platform/NearFolders.h"
#include "platform/Paths.h"
#include "platform/QuotedName.h"
#include "platform/Workers.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <deque>
#include <exception>
#include <map>
#include <new>
#include <set>
#include <tuple>
#include <utility>

namespace veltrim::files {

Batch::Batch(BatchEvents events, Purpose purpose)
    : m_events(std::move(events))
    , m_purpose(purpose)
{
}

Naming Batch::EncryptedNaming()
{
    return [](std::string_view path) { return EncryptedName(path); };
}

Naming Batch::PlainNaming()
{
    return [](std::string_view path) { return StripCipheredExtension(path); };
}

void Batch::report(const std::string& message)
{
    ++m_failures;
    if (!m_events.failed) {
        throw Error(message);
    }
    m_events.failed(message);
}

std::int64_t Batch::sizeOf(std::size_t file) const
{
    return m_files.known(file) ? m_files.size(file) : 0;
}

std::int64_t Batch::bytesOfAll() const
{
    std::int64_t bytes = 0;
    for (std::size_t i = 0; i < m_files.size(); ++i) {
        bytes += sizeOf(i);
    }
    return bytes;
}

void Batch::tellBegun(Step step, std::size_t count, std::int64_t bytes)
{
    if (m_events.begun) {
        m_events.begun(step, count, bytes);
    }
}

void Batch::Add(const std::string& given, std::string_view mask)
{
    addPath(given, mask, false);
}

void Batch::AddTree(const std::string& given, std::string_view mask)
{
    addPath(given, mask, true);
}

void Batch::addPath(const std::string& given, std::string_view mask, bool treeOnly)
{
    std::string path;
    std::optional<std::string> refused;
    try {
        // Resolved as text first: "link/." must not reach through the link. "link/.." is refused, since
        // the system would take it to the link target's parent, and the text to the link's own folder.
        refused = AmbiguousPathText(given);
        if (!refused) {
            path = platform::ShownPath(given);
        }
    } catch (const Error& e) {
        refused = e.what(); // a relative path without a current folder to start from
    }
    if (refused) {
        report(*refused);
        return;
    }
    const auto status = platform::StatusAt(path);
    const auto kind = status ? std::optional(status->kind) : std::nullopt;
    if (kind == platform::EntryKind::SymbolicLink) {
        report(LinkRefusedText(path));
    } else if (kind == platform::EntryKind::Directory || treeOnly) {
        addTree(path, mask);
    } else {
        // Whatever else it is, or if it is missing, working on it says why it cannot be done.
        m_files.AddFile(path, status ? std::optional(status->identity) : std::nullopt,
                        kind == platform::EntryKind::RegularFile);
    }
}

void Batch::addTree(const std::string& path, std::string_view mask)
{
    for (const Tree& added : m_trees) {
        if (added.path == path) {
            return; // given twice: it is done once
        }
    }
    const auto tree = static_cast<std::uint32_t>(m_trees.size());
    m_trees.push_back({path});
    const std::optional<std::size_t> added = m_files.AddTree(
        path, mask, tree,
        [&](const std::string& message) {
            m_trees[tree].complete = false;
            report(message);
        },
        m_purpose, m_copiesNamedBy);
    if (!added) {
        m_trees.pop_back(); // its own folder was not walked, and the failure names it: nothing to remove
        return;
    }
    if (*added == 0 && m_trees[tree].complete) {
        m_trees.pop_back(); // nothing of it is touched
        report("В каталоге " + platform::QuotedName(path) + " нет файлов для обработки");
    }
}

void Batch::settle()
{
    if (m_settled == m_files.size()) {
        return;
    }
    // One file given twice, or given itself and within its folder, is worked on once: sorted by
    // identity, the names of one file stand together; the first given stays, in a tree if any had it.
    std::vector<std::uint32_t> order;
    order.reserve(m_files.size());
    for (std::size_t i = 0; i < m_files.size(); ++i) {
        if (m_files.known(i)) {
            order.push_back(static_cast<std::uint32_t>(i));
        }
    }
    std::sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) {
        return std::pair(m_files.fileKey(a), a) < std::pair(m_files.fileKey(b), b);
    });
    std::vector<bool> again(m_files.size(), false);
    std::vector<std::pair<std::uint32_t, std::string>> kept; // the names of one file that stay
    for (std::size_t k = 0; k < order.size();) {
        std::size_t end = k + 1;
        while (end < order.size() && m_files.fileKey(order[end]) == m_files.fileKey(order[k])) {
            ++end;
        }
        if (end - k > 1) { // hard links, or one name given twice: only these need their paths
            kept.clear();
            for (std::size_t at = k; at < end; ++at) {
                const std::uint32_t later = order[at];
                std::string path = m_files.path(later);
                const auto same =
                    std::find_if(kept.begin(), kept.end(), [&](const auto& name) { return name.second == path; });
                if (same == kept.end()) {
                    kept.emplace_back(later, std::move(path));
                    continue;
                }
                if (m_files.tree(same->first) == kNoTree) {
                    m_files.setTree(same->first, m_files.tree(later));
                }
                again[later] = true;
            }
        }
        k = end;
    }
    m_files.Retain([&](std::size_t i) { return !again[i]; });
    m_settled = m_files.size();
}

bool Batch::runStep(const Turn& turn, Step step, const std::string& path, std::size_t index, std::size_t count,
                    std::int64_t size, const std::function<void()>& work)
{
    if (m_events.started) {
        turn.tell([this, step, path, index, count, size] { m_events.started(step, path, index, count, size); });
    }
    const auto tellFailure = [&](const std::string& message) {
        turn.tell([this, message] {
            ++m_failures;
            m_events.failed(message);
        });
    };
    try {
        try {
            work();
        } catch (const std::bad_alloc&) {
            throw Error("Файл " + platform::QuotedName(platform::ShownPath(path))
                        + " не обработан: " + OutOfMemoryText());
        }
    } catch (const Stopped&) {
        throw; // not a failure of this file: the batch ends here
    } catch (const DecryptionInDoubt& doubt) {
        if (m_events.doubted) {
            turn.tell([this, path, doubt] { m_events.doubted(path, doubt); }, true);
        } else if (m_events.failed) {
            tellFailure(doubt.what());
        } else {
            ++m_failures;
            throw;
        }
        return false;
    } catch (const std::exception& e) {
        if (!m_events.failed) {
            ++m_failures;
            throw;
        }
        tellFailure(e.what());
        return false;
    }
    if (m_events.finished) {
        turn.tell([this, step, size] { m_events.finished(step, size); });
    }
    return true;
}

void Batch::inTurns(const Shares& shares, const std::function<void(const Turn& turn, std::size_t index)>& one)
{
    TurnsPlan plan;
    plan.count = shares.count;
    plan.width = shares.alone ? 1 : platform::WorkerCount();
    plan.folderOf = [&](std::size_t k) { return m_files.folder(shares.tableIndex(k)); };
    plan.identityOf = shares.identityOf;
    plan.plainBytes = shares.plainBytes;
    plan.plainBudget = platform::PlainTextBudget();
    plan.stopping = m_events.stopping;
    plan.stopped = [&](std::size_t k) {
        const std::string next = k < shares.count ? m_files.path(shares.tableIndex(k)) : std::string();
        return std::make_exception_ptr(
            Stopped("Остановлено до файла " + platform::QuotedName(platform::ShownPath(next))));
    };
    FileTurns turns(std::move(plan));
    turns.Run([&](std::size_t k) { one(Turn{turns, k}, k); });
}

namespace {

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

std::uint64_t hashOf(std::string_view text)
{
    return std::hash<std::string_view>{}(text);
}

// The folders of the table in groups of one path, whatever its letter case: the copies of a file land
// in its folder, so every question about a copy's name is one of its group.
class FolderGroups {
public:
    explicit FolderGroups(const FileTable& files)
    {
        m_folders.reserve(files.folderCount());
        for (std::uint32_t f = 0; f < files.folderCount(); ++f) {
            m_folders.push_back({hashOf(platform::FileSet::FoldCase(files.folderPath(f))), f});
        }
        std::sort(m_folders.begin(), m_folders.end());
    }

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
    std::pair<Entries::const_iterator, Entries::const_iterator> GroupOf(std::string_view folder) const
    {
        const std::uint64_t key = hashOf(platform::FileSet::FoldCase(folder));
        return std::equal_range(m_folders.begin(), m_folders.end(), std::pair(key, std::uint32_t{0}),
                                [](const auto& a, const auto& b) { return a.first < b.first; });
    }

private:
    std::vector<std::pair<std::uint64_t, std::uint32_t>> m_folders; // by the hash of the folded path
};

} // namespace

// The batch's files as the outputs see them: known by identity, by their paths as listed, and,
// once in place, each copy by its path. Kept in the table itself, a few bytes a file.
class Batch::Members final : public platform::FileSet {
public:
    Members(FileTable& files, const Naming& name)
        : m_files(files)
        , m_name(name)
        , m_groups(files)
    {
    }

    const FolderGroups& groups() const { return m_groups; }

    bool ListedAsItIs(std::size_t member, std::string_view path) const override
    {
        return (m_files.marks(member) & kCopyNameListed) != 0
               && path == platform::ShownPath(m_name(m_files.path(member)));
    }

    void Joined(std::size_t member, std::string_view /*path*/) override
    {
        const std::lock_guard lock(m_lock);
        m_joined[member] = true;
    }

    bool Holds(const platform::FileIdentity& file) const override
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
        const auto at =
            std::lower_bound(m_byIdentity.begin(), m_byIdentity.end(), *key,
                             [&](std::uint32_t i, const auto& wanted) { return m_files.fileKey(i) < wanted; });
        return at != m_byIdentity.end() && m_files.fileKey(*at) == *key;
    }

    bool HoldsPath(std::string_view path) const override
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

    std::vector<std::string> SpellingsOf(std::string_view path) const override
    {
        const std::string folded = FoldCase(path);
        const std::uint64_t key = hashOf(folded);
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

private:
    using Copies = std::vector<std::pair<std::uint64_t, std::uint32_t>>;
    // The copies' names of the files of the folder's group, by the hash of the folded path. Kept for
    // the groups asked about latest: each worker goes through a folder's files at a time, and the group
    // it asks about again is found without every path of it made anew. Called with the lock, which the
    // caller holds while it reads what is returned.
    const Copies& copiesOfGroup(std::string_view folder) const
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
                    copies.emplace_back(hashOf(FoldCase(m_name(m_files.path(file)))), file);
                }
            });
        }
        std::sort(copies.begin(), copies.end());
        return copies;
    }

    // More than the groups that the workers are in at once.
    static constexpr std::size_t kGroupsKept = 64;

    const FileTable& m_files;
    const Naming& m_name;
    FolderGroups m_groups;
    mutable std::once_flag m_sorted;
    mutable std::vector<std::uint32_t> m_byIdentity; // sorted by FileTable::fileKey
    mutable std::mutex m_lock;
    std::vector<bool> m_joined = std::vector<bool>(m_files.size(), false);
    mutable std::deque<std::pair<std::uint64_t, Copies>> m_kept; // the latest last
};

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
                    {hashOf(listedPath), file, kListed, place, listed ? keepName(entry) : FileTable::kNone});
                if (file == FileTable::kNone) {
                    return;
                }
                // The entry of a file of the batch is its own path.
                const std::string copy = copyOf(listedPath);
                entries.push_back({hashOf(copy), file, kCopy});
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
                entries.push_back({hashOf(listedPath), FileTable::kNone, kListed, place, keepName(entry.name)});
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
                    paths.emplace_back(hashOf(folder + std::string(name)), file);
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
                const std::uint64_t key = hashOf(copy);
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
            const std::uint64_t key = hashOf(path);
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

void Batch::transform(Step step, std::string_view password, const Naming& name, const DecryptionRules& rules)
{
    settle();
    m_naming = name;
    dropEarlierOutputs();
    const auto operation = step == Step::Encrypt ? EncryptFile : DecryptFile;
    const char* const failure = step == Step::Encrypt ? "не зашифрован" : "не расшифрован";
    const std::size_t count = m_files.size();
    m_sameCopyAs.clear();
    // Names are not enough where the file system ignores letter case ("Report.ciphered" is
    // "report.ciphered" there): no copy replaces a file of the batch or another copy, known by identity.
    Members members(m_files, m_naming);
    settleCopyNames(members);
    m_digests.assign(count, 0);
    m_unprotected = 0;
    tellBegun(step, count, bytesOfAll());
    // Only a file copied alone reports its bytes; a large one can be stopped within, a small one is
    // always finished.
    const ProgressCallback progressAlone = [this](std::int64_t written) {
        if (m_events.progressed) {
            m_events.progressed(written);
        }
        return true;
    };
    const ProgressCallback progressStoppable = [&](std::int64_t written) {
        return progressAlone(written) && !stopRequested();
    };

    const auto copyOne = [&](const Turn& turn, std::size_t i, const ProgressCallback& progress) {
        const std::string path = m_files.path(i);
        const auto identity = m_files.identity(i);
        runStep(turn, step, path, i, count, identity ? identity->size : 0, [&] {
            const std::string destination = m_naming(path);
            const std::string shown = platform::ShownPath(destination);
            const auto sentence = [&] { return "Файл " + platform::QuotedName(path) + " " + failure + ": "; };
            const std::uint8_t marks = m_files.marks(i);
            if ((marks & kCopyReplacesSource) != 0) {
                throw Error(sentence() + "его копия заменила бы файл " + platform::QuotedName(shown)
                            + ", который тоже обрабатывается");
            }
            if ((marks & kCopyNameTaken) != 0) {
                throw Error(sentence() + "в " + platform::QuotedName(shown) + " записывается копия файла "
                            + platform::QuotedName(m_files.path(m_sameCopyAs.at(static_cast<std::uint32_t>(i)))));
            }
            std::optional<Found> found;
            if (identity) {
                found = Found{*identity, m_files.regular(i), (marks & kCopyNameIsNew) != 0, false, &members, i};
            }
            Transformed copy;
            DecryptionFindings findings;
            const OutputCheck check = step == Step::Decrypt ? CheckDecryption(path, rules, &findings) : OutputCheck();
            try {
                copy = operation(path, destination, password, progress, found ? &*found : nullptr, check);
            } catch (const platform::InTheWay&) {
                throw Error(sentence() + "его копия заменила бы файл " + platform::QuotedName(shown)
                            + ", который тоже обрабатывается");
            }
            m_leftAsTheyWere += copy.leftAsItWas ? 1 : 0;
            m_lookRandom += findings.likeness == Likeness::Random && !copy.leftAsItWas ? 1 : 0;
            // The file as it was read is the one its wipe must find; which file it is stays.
            m_files.setState(i, copy.sourceIdentity);
            m_digests[i] = copy.copyDigest.value_or(0);
            m_files.marks(i) |= kCopied | (copy.digested ? kDigested : 0) | (copy.copyDigest ? kHasDigest : 0);
            if (step == Step::Encrypt && LeftReadable(copy.sourceIdentity.size)) {
                m_files.marks(i) |= kLeftReadable;
                tellLeftReadable(turn, copy);
            }
        });
    };

    // Small files are copied many at a time, since each waits on the file system more than it
    // computes; a larger one runs alone, on the workers of its own transfer, with its progress reported.
    const auto alone = [&](std::size_t i) {
        return !m_files.known(i) || m_files.size(i) > cipher::kSequentialPipeLimit;
    };
    for (std::size_t i = 0; i < count;) {
        std::size_t end = i + 1;
        while (end < count && !alone(i) && !alone(end)) {
            ++end;
        }
        Shares shares{.count = end - i,
                      .identityOf = [&](std::size_t k) { return m_files.identity(i + k); },
                      .tableIndex = [&](std::size_t k) { return i + k; }};
        if (alone(i)) {
            shares.alone = true;
            inTurns(shares, [&](const Turn& turn, std::size_t) { copyOne(turn, i, progressStoppable); });
        } else {
            // A small file's plain text is held in one buffer of its size.
            shares.plainBytes = [&](std::size_t k) { return cipher::SequentialBufferSize(m_files.size(i + k)); };
            inTurns(shares, [&](const Turn& turn, std::size_t k) { copyOne(turn, i + k, {}); });
        }
        i = end;
    }
}

void Batch::Encrypt(std::string_view password, const Naming& name)
{
    transform(Step::Encrypt, password, name);
}

void Batch::Decrypt(std::string_view password, const Naming& name, const DecryptionRules& rules)
{
    transform(Step::Decrypt, password, name, rules);
}

void Batch::tellLeftReadable(const Turn& turn, const Transformed& copy)
{
    turn.tell([this, source = copy.source, destination = copy.destination, size = copy.sourceIdentity.size] {
        ++m_unprotected;
        if (m_events.leftReadable) {
            m_events.leftReadable(source, destination, size);
        }
    });
}

bool Batch::protectsSource(std::size_t file) const
{
    return (m_files.marks(file) & (kCopied | kLeftReadable)) == kCopied;
}

std::size_t Batch::protectedCopies() const
{
    std::size_t copies = 0;
    for (std::size_t i = 0; i < m_files.size(); ++i) {
        copies += protectsSource(i) ? 1 : 0;
    }
    return copies;
}

void Batch::WipeSources()
{
    std::vector<std::uint32_t> copied;
    for (std::size_t i = 0; i < m_files.size(); ++i) {
        if (protectsSource(i)) {
            copied.push_back(static_cast<std::uint32_t>(i));
        }
    }
    if (copied.empty()) {
        return;
    }
    const auto copyOf = [&](std::uint32_t i) {
        const std::uint8_t marks = m_files.marks(i);
        std::string source = m_files.path(i);
        std::string destination = m_naming(source);
        return Transformed{
            std::move(source), m_files.identity(i).value_or(platform::FileIdentity{}), std::move(destination),
            (marks & kHasDigest) != 0 ? std::optional(m_digests[i]) : std::nullopt, (marks & kDigested) != 0};
    };
    try {
        // All of them before the first wipe: flushes that wait together cost little more than one.
        platform::SyncFiles(copied.size(), [&](std::size_t k) { return m_naming(m_files.path(copied[k])); });
    } catch (const Error& e) {
        report(std::string(e.what()) + ". Исходные файлы не удалены");
        return;
    }
    std::int64_t bytes = 0;
    for (const std::uint32_t i : copied) {
        bytes += sizeOf(i);
    }
    tellBegun(Step::Wipe, copied.size(), bytes);
    const auto identityOf = [&](std::size_t k) { return m_files.identity(copied[k]); };
    countNames(copied.size(), identityOf);
    tellingReaches([&] {
        inTurns(
            {.count = copied.size(), .identityOf = identityOf, .tableIndex = [&](std::size_t k) { return copied[k]; }},
            [&](const Turn& turn, std::size_t k) {
                const Transformed copy = copyOf(copied[k]);
                destroyName(
                    turn, copy.source, copy.sourceIdentity, k, copied.size(), [&] { return WipeSource(copy); },
                    [&] { VerifyCopy(copy); });
            });
    });
}

void Batch::Destroy()
{
    settle();
    tellBegun(Step::Wipe, m_files.size(), bytesOfAll());
    const auto identityOf = [&](std::size_t i) { return m_files.identity(i); };
    countNames(m_files.size(), identityOf);
    tellingReaches([&] {
        inTurns({.count = m_files.size(), .identityOf = identityOf, .tableIndex = [](std::size_t i) { return i; }},
                [&](const Turn& turn, std::size_t i) {
                    const std::string path = m_files.path(i);
                    const auto identity = m_files.identity(i);
                    const auto check = identity ? std::optional<WipeCheck>(WipeCheck{*identity, false}) : std::nullopt;
                    const bool done =
                        destroyName(turn, path, identity, i, m_files.size(), [&] { return WipeFile(path, check); });
                    if (!done && m_files.tree(i) != kNoTree) {
                        const std::lock_guard lock(m_telling);
                        m_trees[m_files.tree(i)].complete = false;
                    }
                });
    });
    removeTrees();
}

void Batch::tellingReaches(const std::function<void()>& wipeAll)
{
    const auto tell = [this] {
        if (m_events.noticed) {
            for (const auto& text : std::exchange(m_reaches, {}).Texts()) {
                m_events.noticed(text);
            }
        }
    };
    try {
        wipeAll();
    } catch (...) {
        tell();
        throw;
    }
    tell();
}

namespace {

std::pair<std::uint64_t, std::uint64_t> keyOf(const platform::FileIdentity& identity)
{
    return {identity.device, identity.inode};
}

} // namespace

void Batch::countNames(std::size_t count, const IdentityOfFile& identityOf)
{
    m_namesHeld.clear();
    m_overwritten.clear();
    for (std::size_t i = 0; i < count; ++i) {
        if (const auto identity = identityOf(i); identity && identity->links > 1) {
            ++m_namesHeld[keyOf(*identity)];
        }
    }
}

bool Batch::destroyName(const Turn& turn, const std::string& path,
                        const std::optional<platform::FileIdentity>& identity, std::size_t index, std::size_t count,
                        const std::function<platform::WipeReach()>& wipe, const std::function<void()>& beforeRemoval)
{
    // Two names of one file never run at once (see FileTurns): whichever comes second finds the first
    // one's overwrite done.
    bool again = false;
    if (identity && identity->links > 1) {
        const std::lock_guard lock(m_telling);
        again = m_overwritten.count(keyOf(*identity)) != 0;
    }
    platform::WipeReach reach{};
    const bool done = runStep(turn, Step::Wipe, path, index, count, identity ? identity->size : 0, [&] {
        if (!again) {
            reach = wipe();
            return;
        }
        if (beforeRemoval) {
            beforeRemoval();
        }
        RemoveWipedName(path, *identity);
    });
    if (done && !again) {
        wiped(turn, path, identity.value_or(platform::FileIdentity{}), reach);
    }
    return done;
}

void Batch::wiped(const Turn& turn, const std::string& path, const platform::FileIdentity& identity,
                  platform::WipeReach reach)
{
    std::uint64_t others = 0;
    {
        const std::lock_guard lock(m_telling);
        m_reaches.Add(reach);
        if (identity.links <= 1) {
            return;
        }
        m_overwritten.insert(keyOf(identity));
        // The names the batch holds go as well; only the others keep the random bytes.
        const auto held = m_namesHeld.find(keyOf(identity));
        others = identity.links - std::min(identity.links, held != m_namesHeld.end() ? held->second : 1);
    }
    if (others > 0 && m_events.noticed) {
        turn.tell([this, text = OtherNamesText(path, others + 1)] { m_events.noticed(text); });
    }
}

void Batch::removeTrees()
{
    // A tree given within another is removed first, and the outer one only if the inner is complete.
    const auto within = [](const std::string& inner, const std::string& outer) {
        return inner.size() > outer.size() && inner.compare(0, outer.size(), outer) == 0
               && platform::IsPathSeparator(static_cast<unsigned char>(inner[outer.size()]));
    };
    std::vector<std::size_t> order(m_trees.size());
    for (std::size_t i = 0; i < order.size(); ++i) {
        order[i] = i;
    }
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return m_trees[a].path.size() > m_trees[b].path.size(); });
    for (const std::size_t t : order) {
        Tree& tree = m_trees[t];
        for (const Tree& inner : m_trees) {
            if (!inner.complete && within(inner.path, tree.path)) {
                tree.complete = false;
            }
        }
        if (!tree.complete) {
            // Removing it would delete files that were never overwritten.
            if (m_events.failed) { // without it the first failure has ended the batch already
                report("Каталог " + platform::QuotedName(tree.path) + " не удалён: не все файлы в нём уничтожены");
            }
            continue;
        }
        const std::vector<std::string> left = RemoveDirectoryTree(tree.path, RegularFiles::Keep);
        if (left.empty()) {
            continue;
        }
        tree.complete = false;
        if (m_events.failed) {
            for (const auto& line : left) {
                report(line);
            }
        } else {
            std::string message;
            for (const auto& line : left) {
                message += (message.empty() ? "" : "\n") + line;
            }
            report(message);
        }
    }
}

} // namespace veltrim::files
