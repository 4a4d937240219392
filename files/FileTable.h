// The files of a batch, kept compact for trees of millions of files: each name once, in the block
// of its folder's listing, each folder known by its parent, each file's identity packed.
#pragma once

#include "files/Collection.h"
#include "platform/FileOpen.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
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

    // Adds the regular files of the tree at `path` whose names match `mask`, in the order and by the
    // rules of CollectFiles and of `purpose`, and keeps every entry of every folder listed. Their tree
    // is `tree`. Returns how many files were added; nothing when the tree's own folder could not be
    // walked.
    std::optional<std::size_t> AddTree(const std::string& path, std::string_view mask, std::uint32_t tree,
                                       const CollectionFailure& failed, Purpose purpose = Purpose::Copy);
    // Adds a file given by its path, with its identity when it could be read.
    void AddFile(const std::string& path, const std::optional<platform::FileIdentity>& identity, bool regular);

    std::size_t size() const { return m_files.size(); }
    std::string path(std::size_t file) const;
    std::optional<platform::FileIdentity> identity(std::size_t file) const;
    bool known(std::size_t file) const { return (m_files[file].flags & kHasIdentity) != 0; } // its identity
    std::int64_t size(std::size_t file) const { return m_files[file].size; } // as its identity says
    bool regular(std::size_t file) const { return (m_files[file].flags & kRegular) != 0; }
    std::uint32_t folder(std::size_t file) const { return m_files[file].folder; }
    std::uint32_t tree(std::size_t file) const { return m_folders[m_files[file].folder].tree; }
    void setTree(std::size_t file, std::uint32_t tree) { m_folders[m_files[file].folder].tree = tree; }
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
    // Calls visit(name, file) for each entry listed in the folder, with kNone for the entries that are
    // no file of the table.
    template <typename Visit>
    void ForEachListed(std::uint32_t folder, Visit visit) const
    {
        const Folder& f = m_folders[folder];
        for (const char* at = f.block; at < f.block + f.blockSize;) {
            std::uint32_t file = kNone;
            std::memcpy(&file, at, sizeof file);
            const std::string_view name(at + sizeof file);
            visit(name, file);
            at += sizeof file + name.size() + 1;
        }
    }

private:
    struct Sink;
    friend struct Sink;

    enum : std::uint8_t { kHasIdentity = 1, kRegular = 2 };

    // 44 bytes, at four-byte boundaries: a million files take 42 MiB. The number of links, only in
    // m_links where it is more than one, is found by which file it is.
#pragma pack(push, 4)
    struct File {
        std::uint64_t inode = 0;
        std::int64_t size = 0;
        std::int64_t modified = 0;
        std::int64_t changed = 0;
        std::uint32_t folder = 0;
        std::uint32_t nameAt = 0; // the name's offset in its folder's block
        std::uint16_t device = 0; // an index into m_devices
        std::uint8_t flags = 0;
        std::uint8_t marks = 0;
    };
#pragma pack(pop)
    static_assert(sizeof(File) == 44);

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

    // Its block holds one entry per name listed: the file's index in the table (or kNone), then the
    // name, ended by a zero byte.
    struct Folder {
        const char* block = nullptr;
        std::uint32_t blockSize = 0;
        std::uint32_t parent = kNone;
        std::uint32_t nameAt = 0; // in the parent's block; for a folder without parent, in m_roots
        std::uint32_t tree = kNone;
    };

    std::uint32_t addRoot(std::string prefix, std::uint32_t tree);
    // Stores the names as the folder's block; returns each one's offset in it.
    std::vector<std::uint32_t> storeBlock(std::uint32_t folder, const std::vector<std::string_view>& names);
    void addFile(std::uint32_t folder, std::uint32_t nameAt, const platform::FileIdentity* identity, bool regular);
    void setIndexInBlock(std::size_t file, std::uint32_t index);
    std::uint16_t deviceIndex(std::uint64_t device);
    // By value: a reference to a field of a packed File would be misaligned.
    static std::pair<std::uint16_t, std::uint64_t> linkKey(const File& file)
    {
        return {std::uint16_t{file.device}, std::uint64_t{file.inode}};
    }
    std::string_view nameOf(const File& file) const;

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
};

} // namespace veltrim::files
