// The files of a batch, kept compact for trees of millions of files: each name once, in the block
// of its folder's listing, each folder known by its parent, each file's identity packed.
#pragma once

#include "files/Collection.h"
#include "platform/FileOpen.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace veltrim::files {

class FileTable {
public:
    static constexpr std::uint32_t kNone = 0xFFFFFFFF;

    // The name of a file's copy, given the file's path.
    using CopyName = std::function<std::string(std::string_view path)>;

    // Adds the regular files of the tree at `path` whose names match `mask`, in the order and by the
    // rules of CollectFiles and of `purpose`, and keeps every entry of every folder listed. Their tree
    // is `tree`. Returns how many files were added; nothing when the tree's own folder could not be
    // walked. With `copyName`, a file is left out, its entry listed as no file of the table, when its
    // name is that of the copy of another regular file of its folder whose name matches: it is that
    // file's earlier output, and never needs room here. Which files there are is taken from the
    // folder's listing.
    std::optional<std::size_t> AddTree(const std::string& path, std::string_view mask, std::uint32_t tree,
                                       const CollectionFailure& failed, Purpose purpose = Purpose::Copy,
                                       const CopyName& copyName = {});
    // Adds a file given by its path, with its identity when it could be read.
    void AddFile(const std::string& path, const std::optional<platform::FileIdentity>& identity, bool regular);

    std::size_t size() const { return m_files.size(); }
    std::string path(std::size_t file) const;
    std::optional<platform::FileIdentity> identity(std::size_t file) const;
    bool known(std::size_t file) const { return (m_files[file].flags & kHasIdentity) != 0; } // its identity
    std::int64_t size(std::size_t file) const { return m_files[file].size; } // as its identity says
    bool regular(std::size_t file) const { return (m_files[file].flags & kRegular) != 0; }
    std::uint32_t folder(std::size_t file) const { return folderOf(m_files[file]); }
    std::uint32_t tree(std::size_t file) const { return m_folders[folder(file)].tree; }
    void setTree(std::size_t file, std::uint32_t tree) { m_folders[folder(file)].tree = tree; }
    // Which file it is, as a key that orders the names of one file together.
    std::pair<std::uint64_t, std::uint64_t> fileKey(std::size_t file) const
    {
        const File& f = m_files[file];
        return {std::uint64_t{f.device}, std::uint64_t{f.inode}}; // copies: the fields are not aligned
    }
    // The key of an identity, if a file of the table is on its device.
    std::optional<std::pair<std::uint64_t, std::uint64_t>> keyOf(const platform::FileIdentity& identity) const;
    // Replaces what the file's identity says of its state (size, times, links): which file it is stays.
    // Two threads may each do so for a file of their own while reading the others.
    void setState(std::size_t file, const platform::FileIdentity& identity);

    // A byte of the caller's own per file, zero at first.
    std::uint8_t& marks(std::size_t file) { return m_files[file].marks; }
    std::uint8_t marks(std::size_t file) const { return m_files[file].marks; }

    // Keeps the files for which `keep` is true, in their order, and renumbers them.
    template <typename Keep>
    void Retain(Keep keep)
    {
        std::size_t to = 0;
        for (std::size_t i = 0; i < m_files.size(); ++i) {
            if (keep(i)) {
                m_files[to] = m_files[i];
                setIndexInBlock(to, static_cast<std::uint32_t>(to));
                ++to;
            } else {
                setIndexInBlock(i, kNone);
            }
        }
        m_files.shrink(to);
    }

    std::size_t folderCount() const { return m_folders.size(); }
    // Whether the folder's entries are its listing, as a tree's folders are; a file given by its path
    // is the only entry of its folder's, spelt as it was given.
    bool listed(std::uint32_t folder) const { return folder < m_listed.size() && m_listed[folder]; }
    // The folder's path, with its final separator (empty for a file given without one).
    std::string folderPath(std::uint32_t folder) const;
    // Calls visit(name, file) for each entry listed in the folder, in the order of their names, with
    // kNone for the entries that are no file of the table. The name lasts until visit returns.
    template <typename Visit>
    void ForEachListed(std::uint32_t folder, Visit visit) const
    {
        const Folder& f = m_folders[folder];
        for (Reader entries(f.block); entries.at() < f.block + f.blockSize;) {
            const char* const index = entries.next();
            std::uint32_t file = kNone;
            if (index != nullptr) {
                std::memcpy(&file, index, sizeof file);
            }
            visit(entries.name(), file);
        }
    }

private:
    struct Sink;
    friend struct Sink;

    // The flags of a file, and in the bits from kEntryShift which entry its own is after nameAt.
    enum : std::uint8_t { kHasIdentity = 1, kRegular = 2, kEntryShift = 2 };

    // 40 bytes, at four-byte boundaries: a million files take 38 MiB. Its folder is the one whose
    // block holds its entry (see folderOf). The number of links, only in m_links where it is more than
    // one, is found by which file it is.
#pragma pack(push, 4)
    struct File {
        std::uint64_t inode = 0;
        std::int64_t size = 0;
        std::int64_t modified = 0;
        std::int64_t changed = 0;
        std::uint32_t nameAt = 0; // where the name spelt whole before its entry is, among all blocks' bytes
        std::uint16_t device = 0; // an index into m_devices
        std::uint8_t flags = 0;
        std::uint8_t marks = 0;
    };
#pragma pack(pop)
    static_assert(sizeof(File) == 40);

    // Grows in pieces: growing never copies the table, nor asks for twice its size.
    template <typename T>
    class Pieces {
    public:
        T& operator[](std::size_t i) { return m_pieces[i / kPiece][i % kPiece]; }
        const T& operator[](std::size_t i) const { return m_pieces[i / kPiece][i % kPiece]; }
        std::size_t size() const { return m_size; }
        void push_back(const T& item)
        {
            if (m_size == m_pieces.size() * kPiece) {
                m_pieces.push_back(std::make_unique<T[]>(kPiece));
            }
            (*this)[m_size++] = item;
        }
        void shrink(std::size_t size)
        {
            m_size = size;
            m_pieces.resize((size + kPiece - 1) / kPiece);
        }

    private:
        static constexpr std::size_t kPiece = 4096;
        std::vector<std::unique_ptr<T[]>> m_pieces;
        std::size_t m_size = 0;
    };

    // Its block holds one entry per name listed, in the order of the names, each spelt as the part
    // that differs from the name before: a byte that tells how many of the first bytes are that
    // name's (up to kMostShared) and whether the entry may be a file of the table, then for one that
    // may the file's index in the table (or kNone), then the rest of the name, ended by a zero byte.
    // Every kRestart-th name is spelt whole, so that a name is read from at most kRestart entries: an
    // entry is known by where the latest whole name before it begins and how many entries on it is.
    static constexpr std::uint8_t kMayBeFile = 0x80;
    static constexpr std::size_t kMostShared = 0x7F;
    static constexpr std::uint32_t kRestart = 16;
    static constexpr std::uint32_t kEntryBits = 4; // of an entry's place: which after the whole name
    struct Folder {
        const char* block = nullptr;
        std::uint32_t blockSize = 0;
        std::uint32_t parent = kNone;
        std::uint32_t nameAt = 0; // its entry's place in the parent's block; for a folder without parent, in m_roots
        std::uint32_t tree = kNone;
    };

    // Reads the entries of a block one after another, from one whose name is spelt whole.
    class Reader {
    public:
        explicit Reader(const char* at)
            : m_at(at)
        {
        }
        const char* at() const { return m_at; }
        // Reads an entry; its name lasts until the next. Returns where its index is, if it has one.
        char* next()
        {
            const auto head = static_cast<std::uint8_t>(*m_at++);
            char* index = nullptr;
            if ((head & kMayBeFile) != 0) {
                index = const_cast<char*>(m_at);
                m_at += sizeof(std::uint32_t);
            }
            const std::size_t rest = std::strlen(m_at);
            m_name.resize(head & kMostShared);
            m_name.append(m_at, rest);
            m_at += rest + 1;
            return index;
        }
        std::string_view name() const { return m_name; }

    private:
        const char* m_at;
        std::string m_name;
    };
    // Reads the entry at `place` in the block, and returns where its index is.
    static char* readEntry(Reader& reader, std::uint32_t place);

    std::uint32_t addRoot(std::string prefix, std::uint32_t tree);
    // Stores the names as the folder's block, each marked whether it may be a file (`mayBeFile`,
    // false for every one when it is empty); returns each one's place in it.
    std::vector<std::uint32_t> storeBlock(std::uint32_t folder, const std::vector<std::string_view>& names,
                                          const std::vector<bool>& mayBeFile);
    void addFile(std::uint32_t folder, std::uint32_t place, const platform::FileIdentity* identity, bool regular);
    void setIndexInBlock(std::size_t file, std::uint32_t index);
    std::uint16_t deviceIndex(std::uint64_t device);
    // By value: a reference to a field of a packed File would be misaligned.
    static std::pair<std::uint16_t, std::uint64_t> linkKey(const File& file)
    {
        return {std::uint16_t{file.device}, std::uint64_t{file.inode}};
    }
    // Appends the name of the entry at `place` in the folder's block.
    void appendName(std::string& path, std::uint32_t folder, std::uint32_t place) const;
    // The file's folder, and where its entry is in the folder's block.
    std::pair<std::uint32_t, std::uint32_t> entryOf(const File& file) const;
    std::uint32_t folderOf(const File& file) const;

    Pieces<File> m_files;
    Pieces<Folder> m_folders;
    std::vector<bool> m_listed; // by folder
    // By device and inode; two threads may set and read the states of two files at once.
    std::map<std::pair<std::uint16_t, std::uint64_t>, std::uint64_t> m_links;
    mutable std::mutex m_linksLock;
    std::vector<std::string> m_roots;
    std::vector<std::uint64_t> m_devices;
    std::vector<std::unique_ptr<char[]>> m_chunks;
    char* m_free = nullptr;
    std::size_t m_left = 0;
    std::uint64_t m_chunkEnd = 0; // where the latest chunk ends among all blocks' bytes
    // Where each block that has entries begins among all blocks' bytes, and its folder: in the order
    // of both, as blocks are stored one after another.
    std::vector<std::pair<std::uint32_t, std::uint32_t>> m_blockStarts;
};

} // namespace veltrim::files
