#include "files/FileTable.h"

#include "files/TreeWalk.h"
#include "platform/Error.h"
#include "platform/Paths.h"

#include <algorithm>
#include <limits>

namespace veltrim::files {

namespace {

constexpr std::size_t kChunkSize = std::size_t{1} << 20;

std::uint32_t narrow(std::size_t value)
{
    if (value >= FileTable::kNone) {
        throw std::bad_alloc(); // more than the table can number: as if memory ran out
    }
    return static_cast<std::uint32_t>(value);
}

} // namespace

// Keeps each folder's listing as its block, and each matching file as a packed record.
struct FileTable::Sink {
    struct Folder {
        std::uint32_t index;
        std::vector<std::uint32_t> nameAt; // of each entry of the listing, in the block
    };

    FileTable& table;
    std::uint32_t tree;
    std::size_t added = 0;

    std::string pathOf(const Folder& folder, std::string_view name) const
    {
        return table.folderPath(folder.index) + std::string(name);
    }
    void listed(Folder& folder, const std::vector<platform::DirectoryEntry>& entries)
    {
        std::vector<std::string_view> names;
        names.reserve(entries.size());
        for (const auto& entry : entries) {
            names.push_back(entry.name);
        }
        folder.nameAt = table.storeBlock(folder.index, names);
        if (table.m_listed.size() <= folder.index) {
            table.m_listed.resize(folder.index + 1, false);
        }
        table.m_listed[folder.index] = true;
    }
    Folder enter(const Folder& parent, std::size_t entry)
    {
        const auto index = narrow(table.m_folders.size());
        table.m_folders.push_back({nullptr, 0, parent.index, parent.nameAt[entry], tree});
        return {index, {}};
    }
    void file(const Folder& folder, std::size_t entry, const platform::FileIdentity& identity)
    {
        table.addFile(folder.index, folder.nameAt[entry], &identity, true);
        ++added;
    }
};

std::optional<std::size_t> FileTable::AddTree(const std::string& path, std::string_view mask, std::uint32_t tree,
                                              const CollectionFailure& failed, Purpose purpose)
{
    Sink sink{*this, tree};
    const std::uint32_t top = addRoot(platform::IncludeTrailingSeparator(path), tree);
    if (!TreeWalk(sink, mask, true, failed, purpose).Walk(path, {top, {}})) {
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
    const std::uint32_t index = addRoot(folder, kNone);
    const auto nameAt = storeBlock(index, {std::string_view(path).substr(folder.size())});
    addFile(index, nameAt[0], identity ? &*identity : nullptr, regular);
}

std::uint32_t FileTable::addRoot(std::string prefix, std::uint32_t tree)
{
    const auto index = narrow(m_folders.size());
    m_folders.push_back({nullptr, 0, kNone, narrow(m_roots.size()), tree});
    m_roots.push_back(std::move(prefix));
    return index;
}

std::vector<std::uint32_t> FileTable::storeBlock(std::uint32_t folder, const std::vector<std::string_view>& names)
{
    std::size_t size = 0;
    for (const auto name : names) {
        size += sizeof(std::uint32_t) + name.size() + 1;
    }
    if (size > m_left) {
        const std::size_t chunk = std::max(size, kChunkSize);
        m_chunks.push_back(std::make_unique<char[]>(chunk));
        m_free = m_chunks.back().get();
        m_left = chunk;
    }
    char* const block = m_free;
    m_free += size;
    m_left -= size;
    std::vector<std::uint32_t> nameAt;
    nameAt.reserve(names.size());
    char* at = block;
    for (const auto name : names) {
        std::memcpy(at, &kNone, sizeof kNone);
        at += sizeof kNone;
        nameAt.push_back(static_cast<std::uint32_t>(at - block));
        std::memcpy(at, name.data(), name.size());
        at += name.size();
        *at++ = '\0';
    }
    m_folders[folder].block = block;
    m_folders[folder].blockSize = narrow(size);
    return nameAt;
}

void FileTable::addFile(std::uint32_t folder, std::uint32_t nameAt, const platform::FileIdentity* identity,
                        bool regular)
{
    File file;
    file.folder = folder;
    file.nameAt = nameAt;
    file.flags = regular ? kRegular : 0;
    if (identity != nullptr) {
        file.flags |= kHasIdentity;
        file.device = deviceIndex(identity->device);
        file.inode = identity->inode;
    }
    m_files.push_back(file);
    if (identity != nullptr) {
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
    const std::lock_guard lock(m_linksLock);
    if (identity.links > 1) {
        m_links[linkKey(file)] = identity.links;
    } else if (!m_links.empty()) {
        m_links.erase(linkKey(file));
    }
}

void FileTable::setIndexInBlock(std::size_t file, std::uint32_t index)
{
    const File& f = m_files[file];
    char* const block = const_cast<char*>(m_folders[f.folder].block);
    std::memcpy(block + f.nameAt - sizeof index, &index, sizeof index);
}

std::uint16_t FileTable::deviceIndex(std::uint64_t device)
{
    const auto known = std::find(m_devices.rbegin(), m_devices.rend(), device);
    if (known != m_devices.rend()) {
        return static_cast<std::uint16_t>(m_devices.rend() - known - 1);
    }
    if (m_devices.size() > std::numeric_limits<std::uint16_t>::max()) {
        throw std::bad_alloc();
    }
    m_devices.push_back(device);
    return static_cast<std::uint16_t>(m_devices.size() - 1);
}

std::optional<std::pair<std::uint64_t, std::uint64_t>> FileTable::keyOf(const platform::FileIdentity& identity) const
{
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
    for (std::uint32_t at = folder; m_folders[at].parent != kNone; at = m_folders[at].parent) {
        chain.push_back(at);
    }
    const std::uint32_t root = chain.empty() ? folder : m_folders[chain.back()].parent;
    std::string path = m_roots[m_folders[root].nameAt];
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        const Folder& f = m_folders[*it];
        path += m_folders[f.parent].block + f.nameAt;
        path += platform::kPathSeparator;
    }
    return path;
}

std::string_view FileTable::nameOf(const File& file) const
{
    return m_folders[file.folder].block + file.nameAt;
}

std::string FileTable::path(std::size_t file) const
{
    return folderPath(m_files[file].folder).append(nameOf(m_files[file]));
}

} // namespace veltrim::files
