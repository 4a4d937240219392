/*
 * Turns folder listings and single paths into blocks of shortened names and packed file records,
 * and turns those back into paths and identities. A folder's record comes first, then storeBlock
 * writes its names and returns a place for each; only then can addFile or a subfolder refer to an
 * entry by its place. A file record doesn't name its folder: entryOf finds it by searching
 * m_blockStarts, and folderPath climbs the parents from there. Record and entry point at each
 * other, so whatever moves a record must also call setIndexInBlock.
 */
#include "files/FileTable.h"

#include "files/TreeWalk.h"
#include "platform/Error.h"
#include "platform/Paths.h"

#include <algorithm>
#include <iterator>
#include <limits>
#include <stdexcept>

namespace veltrim::files {

namespace {

constexpr std::size_t kChunkSize = std::size_t{1} << 20;

// Keeps kNone free to mean "none": 0xFFFFFFFE is the largest value that passes.
std::uint32_t narrow(std::uint64_t value)
{
    if (value >= FileTable::kNone) {
        throw std::bad_alloc(); // more than the table can number: as if memory ran out
    }
    return static_cast<std::uint32_t>(value);
}

} // namespace

// Keeps each folder's listing as its block, and each matching file as a packed record.
struct FileTable::Sink {
    // The walk's handle on a folder. It starts with both vectors empty and listed fills them, so
    // enter and file can use an entry only after its folder was listed.
    struct Folder {
        std::uint32_t index;
        std::vector<std::uint32_t> nameAt; // of each entry of the listing, in the block
        std::vector<bool> leftOut; // by entry, with a CopyName: the earlier outputs
    };

    FileTable& table;
    std::uint32_t tree;
    std::string_view mask;
    const CopyName& copyName;
    std::size_t added = 0;

    std::string pathOf(const Folder& folder, std::string_view name) const
    {
        return table.folderPath(folder.index) + std::string(name);
    }
    void listed(Folder& folder, const std::vector<platform::DirectoryEntry>& entries)
    {
        if (copyName) {
            folder.leftOut = earlierOutputs(table.folderPath(folder.index), entries);
        }
        std::vector<std::string_view> names;
        std::vector<bool> mayBeFile(entries.size(), false);
        names.reserve(entries.size());
        for (std::size_t k = 0; k < entries.size(); ++k) {
            // A view into `entries`, which is enough because storeBlock copies the bytes before
            // this method returns.
            names.push_back(entries[k].name);
            // Only a marked entry gets room for a file's index. A marked entry that is never added
            // as a file keeps kNone there.
            mayBeFile[k] = entries[k].kind == platform::EntryKind::RegularFile && MatchesMask(entries[k].name, mask)
                           && wanted(folder, k);
        }
        folder.nameAt = table.storeBlock(folder.index, names, mayBeFile);
        // Folders made by AddFile never come here, so m_listed may be shorter than m_folders;
        // listed() takes a missing flag as false.
        if (table.m_listed.size() <= folder.index) {
            table.m_listed.resize(folder.index + 1, false);
        }
        table.m_listed[folder.index] = true;
    }
    bool wanted(const Folder& folder, std::size_t entry) const
    {
        // Without a CopyName leftOut stays empty, and every entry is wanted.
        return folder.leftOut.empty() || !folder.leftOut[entry];
    }
    // Which entries are copies' names of other entries that the walk takes, by binary searches among
    // the names of the files it takes: four bytes a file while the folder is listed.
    std::vector<bool> earlierOutputs(const std::string& prefix, const std::vector<platform::DirectoryEntry>& entries)
    {
        std::vector<std::uint32_t> taken;
        for (std::size_t k = 0; k < entries.size(); ++k) {
            if (entries[k].kind == platform::EntryKind::RegularFile && MatchesMask(entries[k].name, mask)) {
                taken.push_back(static_cast<std::uint32_t>(k));
            }
        }
        const auto byName = [&](std::uint32_t a, std::uint32_t b) { return entries[a].name < entries[b].name; };
        std::sort(taken.begin(), taken.end(), byName);
        std::vector<bool> leftOut(entries.size(), false);
        const auto isSeparator = [](char c) { return platform::IsPathSeparator(static_cast<unsigned char>(c)); };
        // A name already left out still leaves out its own copy. With a CopyName that appends
        // ".x", the files a, a.x and a.x.x keep only a: a rules out a.x, and a.x rules out a.x.x.
        for (const std::uint32_t k : taken) {
            const std::string copy = copyName(prefix + entries[k].name);
            if (copy.size() <= prefix.size() || copy.compare(0, prefix.size(), prefix) != 0) {
                continue; // in another folder: the batch looks for it among all its files
            }
            const std::string_view name = std::string_view(copy).substr(prefix.size());
            // A file whose copy would bear its own name must not rule itself out, and a name with
            // a separator in it lies deeper than this listing.
            if (name == entries[k].name || std::any_of(name.begin(), name.end(), isSeparator)) {
                continue;
            }
            const auto at = std::lower_bound(taken.begin(), taken.end(), name,
                                             [&](std::uint32_t e, std::string_view n) { return entries[e].name < n; });
            if (at != taken.end() && entries[*at].name == name) {
                leftOut[*at] = true;
            }
        }
        return leftOut;
    }
    Folder enter(const Folder& parent, std::size_t entry)
    {
        const auto index = narrow(table.m_folders.size());
        // The subfolder's name is not stored again: it is the place of its entry in the parent's
        // block, which must therefore be stored already.
        table.m_folders.push_back({nullptr, 0, parent.index, parent.nameAt[entry], tree});
        return {index, {}, {}};
    }
    void file(const Folder& folder, std::size_t entry, const platform::FileIdentity& identity)
    {
        table.addFile(folder.index, folder.nameAt[entry], &identity, true);
        ++added;
    }
};

std::optional<std::size_t> FileTable::AddTree(const std::string& path, std::string_view mask, std::uint32_t tree,
                                              const CollectionFailure& failed, Purpose purpose,
                                              const CopyName& copyName)
{
    Sink sink{*this, tree, mask, copyName};
    // The final separator lets folderPath append names directly to the root's prefix.
    const std::uint32_t top = addRoot(platform::IncludeTrailingSeparator(path), tree);
    if (!TreeWalk(sink, mask, true, failed, purpose).Walk(path, {top, {}, {}})) {
        return std::nullopt;
    }
    return sink.added;
}

void FileTable::AddFile(const std::string& path, const std::optional<platform::FileIdentity>& identity, bool regular)
{
    std::string folder = platform::DirectoryPart(path);
    if (folder.size() == path.size()) {
        folder.clear(); // no name after the separator: the path stands whole as the name
    }
    // Each call makes a folder of its own, even for two files of one directory, so setTree on one
    // such file leaves the others' tree alone.
    const std::uint32_t index = addRoot(folder, kNone);
    const auto nameAt = storeBlock(index, {std::string_view(path).substr(folder.size())}, {true});
    addFile(index, nameAt[0], identity ? &*identity : nullptr, regular);
}

std::uint32_t FileTable::addRoot(std::string prefix, std::uint32_t tree)
{
    const auto index = narrow(m_folders.size());
    // A root has no parent block to hold its name, so nameAt is an index into m_roots here.
    m_folders.push_back({nullptr, 0, kNone, narrow(m_roots.size()), tree});
    m_roots.push_back(std::move(prefix));
    return index;
}

std::vector<std::uint32_t> FileTable::storeBlock(std::uint32_t folder, const std::vector<std::string_view>& names,
                                                 const std::vector<bool>& mayBeFile)
{
    // Sorts indices rather than the names, so that the places can be returned in the caller's
    // order.
    std::vector<std::uint32_t> order(names.size());
    for (std::size_t k = 0; k < order.size(); ++k) {
        order[k] = static_cast<std::uint32_t>(k);
    }
    std::sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) { return names[a] < names[b]; });
    // How many first bytes each name in order shares with the one before; none at a restart.
    const auto shared = [&](std::size_t at) -> std::size_t {
        if (at % kRestart == 0) {
            return 0;
        }
        const std::string_view name = names[order[at]];
        const std::string_view before = names[order[at - 1]];
        std::size_t same = 0;
        // The cap of 127 keeps the count within seven bits, as the eighth is kMayBeFile.
        const std::size_t most = std::min({name.size(), before.size(), kMostShared});
        while (same < most && name[same] == before[same]) {
            ++same;
        }
        return same;
    };
    const auto sizeOf = [&](std::size_t at) {
        const std::uint32_t k = order[at];
        // Head byte, index if marked, unshared rest, zero byte. A marked "ab.txt" after "aa.txt"
        // shares one byte and takes 1 + 4 + 5 + 1 = 11.
        return 1 + (!mayBeFile.empty() && mayBeFile[k] ? sizeof(std::uint32_t) : 0) + names[k].size() - shared(at) + 1;
    };
    std::size_t size = 0;
    for (std::size_t at = 0; at < order.size(); ++at) {
        size += sizeOf(at);
    }
    // A block must lie in one piece, so its size is summed first. What is left of the old chunk
    // goes unused but still counts in the offsets, which keeps them rising. Chunks never move, so
    // block pointers stay valid as more are added.
    if (size > m_left) {
        const std::size_t chunk = std::max(size, kChunkSize);
        m_chunks.push_back(std::make_unique<char[]>(chunk));
        m_free = m_chunks.back().get();
        m_left = chunk;
        m_chunkEnd += chunk;
    }
    // An empty block would begin at the same offset as the next one, and entryOf could not tell
    // the two apart.
    if (size > 0) {
        m_blockStarts.emplace_back(narrow(m_chunkEnd - m_left), folder);
    }
    char* const block = m_free;
    m_free += size;
    m_left -= size;
    std::vector<std::uint32_t> places(names.size());
    char* at = block;
    std::size_t restartAt = 0;
    for (std::size_t k = 0; k < order.size(); ++k) {
        const std::uint32_t entry = order[k];
        const bool file = !mayBeFile.empty() && mayBeFile[entry];
        const std::size_t same = shared(k);
        if (k % kRestart == 0) {
            restartAt = static_cast<std::size_t>(at - block);
        }
        // A place has 28 bits for the offset of the whole name, so that name must begin within the
        // block's first 256 MiB.
        if (restartAt >= (std::size_t{1} << (32 - kEntryBits))) {
            throw std::bad_alloc(); // a folder's names beyond what a place can tell: as if memory ran out
        }
        // The 18th name in order (k = 17) is one entry after the second whole name; if that begins
        // at byte 300, the place is 300 * 16 + 1 = 4801.
        places[entry] = static_cast<std::uint32_t>(restartAt << kEntryBits | k % kRestart);
        *at++ = static_cast<char>(same | (file ? kMayBeFile : 0));
        if (file) {
            // Copied bytewise because the index may fall at any address. kNone stands until
            // addFile writes the real index.
            std::memcpy(at, &kNone, sizeof kNone);
            at += sizeof kNone;
        }
        std::memcpy(at, names[entry].data() + same, names[entry].size() - same);
        at += names[entry].size() - same;
        *at++ = '\0';
    }
    m_folders[folder].block = block;
    m_folders[folder].blockSize = narrow(size);
    return places;
}

char* FileTable::readEntry(Reader& reader, std::uint32_t place)
{
    char* index = nullptr;
    // Starts at the whole name and reads every entry up to the wanted one, since each name is
    // built on the one before. The reader is left holding the wanted name.
    for (std::uint32_t k = 0; k <= (place & (kRestart - 1)); ++k) {
        index = reader.next();
    }
    return index;
}

void FileTable::addFile(std::uint32_t folder, std::uint32_t place, const platform::FileIdentity* identity, bool regular)
{
    // Works because blocks are stored in the order of their folders' numbers. The folder must have
    // a stored block with entries.
    const auto block = std::lower_bound(m_blockStarts.begin(), m_blockStarts.end(), folder,
                                        [](const auto& start, std::uint32_t f) { return start.second < f; });
    File file;
    file.nameAt = narrow(std::uint64_t{block->first} + (place >> kEntryBits));
    // The entry's number, at most 15, goes above the two flag bits: entry 1 of a regular file with
    // an identity gives 4 + 2 + 1 = 7.
    file.flags = static_cast<std::uint8_t>((regular ? kRegular : 0) | (place & (kRestart - 1)) << kEntryShift);
    if (identity != nullptr) {
        file.flags |= kHasIdentity;
        file.device = deviceIndex(identity->device);
        file.inode = identity->inode;
    }
    m_files.push_back(file);
    if (identity != nullptr) {
        // Only after push_back, since setState works on the stored record and takes its device and
        // inode for the link key.
        setState(m_files.size() - 1, *identity);
    }
    setIndexInBlock(m_files.size() - 1, narrow(m_files.size() - 1));
}

void FileTable::setState(std::size_t index, const platform::FileIdentity& identity)
{
    File& file = m_files[index];
    file.size = identity.size;
    file.modified = identity.modified;
    file.changed = identity.changed;
    // The lock guards only the shared map; the record's own fields are written outside it, so no
    // two threads may set the same file.
    const std::lock_guard lock(m_linksLock);
    if (identity.links > 1) {
        m_links[linkKey(file)] = identity.links;
    } else if (!m_links.empty()) {
        // No entry means one link, so an earlier higher count has to go. Names of the same file
        // share the entry, and the latest call counts for them all.
        m_links.erase(linkKey(file));
    }
}

void FileTable::setIndexInBlock(std::size_t file, std::uint32_t index)
{
    const auto [folder, place] = entryOf(m_files[file]);
    Reader reader(m_folders[folder].block + (place >> kEntryBits));
    char* const at = readEntry(reader, place);
    // The entry has no room for an index, and writing one would overwrite its name.
    if (at == nullptr) {
        throw std::logic_error("a file of the table whose entry was not stored as one");
    }
    std::memcpy(at, &index, sizeof index);
}

std::uint16_t FileTable::deviceIndex(std::uint64_t device)
{
    // Searched from the back, where the device added last is found at once.
    const auto known = std::find(m_devices.rbegin(), m_devices.rend(), device);
    if (known != m_devices.rend()) {
        // Turns the reverse position into an index from the front: of three devices, the middle
        // one gives 2 - 1 = 1.
        return static_cast<std::uint16_t>(m_devices.rend() - known - 1);
    }
    // Lets 65536 devices in, numbered 0 to 65535, which is all that File::device can hold.
    if (m_devices.size() > std::numeric_limits<std::uint16_t>::max()) {
        throw std::bad_alloc();
    }
    m_devices.push_back(device);
    return static_cast<std::uint16_t>(m_devices.size() - 1);
}

std::optional<std::pair<std::uint64_t, std::uint64_t>> FileTable::keyOf(const platform::FileIdentity& identity) const
{
    // Unlike deviceIndex, adds nothing for an unknown device: no file of the table can then be the
    // one asked about.
    const auto known = std::find(m_devices.begin(), m_devices.end(), identity.device);
    if (known == m_devices.end()) {
        return std::nullopt;
    }
    return std::pair<std::uint64_t, std::uint64_t>(known - m_devices.begin(), identity.inode);
}

std::optional<platform::FileIdentity> FileTable::identity(std::size_t index) const
{
    const File& file = m_files[index];
    if ((file.flags & kHasIdentity) == 0) {
        return std::nullopt;
    }
    platform::FileIdentity identity;
    identity.device = m_devices[file.device];
    identity.inode = file.inode;
    identity.size = file.size;
    identity.modified = file.modified;
    identity.changed = file.changed;
    const std::lock_guard lock(m_linksLock);
    const auto links = m_links.find(linkKey(file));
    identity.links = links != m_links.end() ? links->second : 1;
    return identity;
}

std::string FileTable::folderPath(std::uint32_t folder) const
{
    std::vector<std::uint32_t> chain;
    // Collects the folders from the innermost outwards, without the root. For b in a under the
    // root /data/ the chain is b, a, and reading it backwards gives /data/a/b/.
    for (std::uint32_t at = folder; m_folders[at].parent != kNone; at = m_folders[at].parent) {
        chain.push_back(at);
    }
    const std::uint32_t root = chain.empty() ? folder : m_folders[chain.back()].parent;
    std::string path = m_roots[m_folders[root].nameAt];
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        const Folder& f = m_folders[*it];
        appendName(path, f.parent, f.nameAt);
        path += platform::kPathSeparator;
    }
    return path;
}

void FileTable::appendName(std::string& path, std::uint32_t folder, std::uint32_t place) const
{
    Reader reader(m_folders[folder].block + (place >> kEntryBits));
    readEntry(reader, place);
    path += reader.name();
}

std::uint32_t FileTable::folderOf(const File& file) const
{
    return entryOf(file).first;
}

std::pair<std::uint32_t, std::uint32_t> FileTable::entryOf(const File& file) const
{
    // The last block that begins at or before nameAt holds the entry. With a block at 5000, nameAt
    // 5300 and flags 7, the place is 300 * 16 + 1 = 4801, the one addFile was given.
    const auto start = std::prev(std::upper_bound(m_blockStarts.begin(), m_blockStarts.end(), file.nameAt,
                                                  [](std::uint32_t at, const auto& s) { return at < s.first; }));
    return {start->second, (file.nameAt - start->first) << kEntryBits | (file.flags >> kEntryShift & (kRestart - 1))};
}

std::string FileTable::path(std::size_t file) const
{
    const auto [folder, place] = entryOf(m_files[file]);
    std::string path = folderPath(folder);
    appendName(path, folder, place);
    return path;
}

} // namespace veltrim::files
