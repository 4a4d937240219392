// The walk through a directory tree that both collections take: the global table of the pages and
// a batch's compact one differ only in what they keep of each folder and file (the Sink).
#pragma once

#include "files/Collection.h"
#include "platform/Directory.h"
#include "platform/Error.h"
#include "platform/GuardedFolders.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace veltrim::files {

// Sink has a type Folder and these members:
//   std::string pathOf(const Folder&, std::string_view name): the path of an entry, or with an empty
//       name the folder's own, with its final separator (for error texts);
//   void listed(Folder&, const std::vector<platform::DirectoryEntry>&): a folder's entries, once;
//   Folder enter(Folder& parent, std::size_t entry): a subdirectory about to be walked;
//   void file(Folder&, std::size_t entry, const platform::FileIdentity&): a regular file whose name
//       matches, with its identity.
// and may have
//   bool finished() const: true once the sink has what it walks for; the walk then ends;
//   bool wanted(const Folder&, std::size_t entry) const: whether a regular file whose name matches
//       is collected at all, asked before its identity is read (without it, every one is).
template <typename Sink>
class TreeWalk {
public:
    TreeWalk(Sink& sink, std::string_view mask, bool recurse, const CollectionFailure& failed,
             Purpose purpose = Purpose::Copy)
        : m_sink(sink)
        , m_mask(mask)
        , m_recurse(recurse)
        , m_failed(failed)
        , m_purpose(purpose)
    {
    }

    // Walks the directory at `path`, whose folder in the sink is `top`; false when the directory
    // itself could not be walked (opened, or taken for destruction), which is told as a failure.
    bool Walk(const std::string& path, typename Sink::Folder top)
    {
        int error = 0;
        const platform::Directory directory = platform::Directory::Open(path, error);
        if (!directory.isOpen()) {
            fail(CannotListText(m_sink.pathOf(top, {}), error));
            return false;
        }
        if (m_purpose != Purpose::Copy) {
            m_guarded = platform::GuardedFoldersFor(path);
            if (refusedAsGuarded(directory, m_sink.pathOf(top, {}))) {
                return false;
            }
        }
        collect(directory, top, directory.Mount());
        return true;
    }

private:
    bool wanted(const typename Sink::Folder& folder, std::size_t entry) const
    {
        if constexpr (requires(const Sink& sink) { sink.wanted(folder, entry); }) {
            return m_sink.wanted(folder, entry);
        } else {
            return true;
        }
    }

    bool finished() const
    {
        if constexpr (requires(const Sink& sink) { sink.finished(); }) {
            return m_sink.finished();
        } else {
            return false;
        }
    }

    void fail(const std::string& message) const
    {
        if (!m_failed) {
            throw Error(message);
        }
        m_failed(message);
    }

    // Whether a folder to be destroyed is one that must stay whole; it is then named as a failure.
    bool refusedAsGuarded(const platform::Directory& directory, const std::string& path) const
    {
        const auto identity = directory.Identity();
        for (const platform::GuardedFolder& guarded : m_guarded) {
            if (identity && identity->sameFile(guarded.identity)) {
                fail(GuardedFolderText(path, guarded));
                return true;
            }
        }
        return false;
    }

    // Whether a destroying walk stays out of the subdirectory: another file system, unless mounts may be
    // crossed, or a guarded folder reached another way (a bind mount of the home folder).
    bool keptOut(const platform::Directory& child, const std::optional<std::uint64_t>& mount,
                 const std::string& path) const
    {
        if (m_purpose == Purpose::Copy) {
            return false;
        }
        if (m_purpose != Purpose::DestroyAcrossMounts && child.Mount() != mount) {
            fail(MountPointLeftText(path));
            return true;
        }
        return refusedAsGuarded(child, path);
    }

    void collect(const platform::Directory& directory, typename Sink::Folder& folder,
                 const std::optional<std::uint64_t>& mount)
    {
        int error = 0;
        const auto entries = directory.List(error);
        if (!entries) {
            fail(CannotListText(m_sink.pathOf(folder, {}), error));
            return;
        }
        m_sink.listed(folder, *entries);
        for (std::size_t k = 0; k < entries->size() && !finished(); ++k) {
            const platform::DirectoryEntry& entry = (*entries)[k];
            if (entry.kind == platform::EntryKind::Directory && m_recurse) {
                const platform::Directory child = directory.OpenChild(entry.name, error);
                if (!child.isOpen()) {
                    fail(CannotListText(m_sink.pathOf(folder, entry.name), error));
                    continue;
                }
                if (keptOut(child, mount, m_sink.pathOf(folder, entry.name))) {
                    continue;
                }
                typename Sink::Folder inner = m_sink.enter(folder, k);
                collect(child, inner, mount);
            } else if (entry.kind == platform::EntryKind::RegularFile && MatchesMask(entry.name, m_mask)
                       && wanted(folder, k)) {
                // Gone since the listing: nothing to collect. Anything else that hides it is a failure.
                const auto identity = directory.IdentityOf(entry.name);
                if (identity) {
                    m_sink.file(folder, k, *identity);
                } else if (const int reason = platform::LastError(); !platform::IsNotFound(reason)) {
                    fail(Error::cannotOpen(m_sink.pathOf(folder, entry.name), reason).what());
                }
            }
        }
    }

    Sink& m_sink;
    std::string_view m_mask;
    bool m_recurse;
    const CollectionFailure& m_failed;
    Purpose m_purpose;
    std::vector<platform::GuardedFolder> m_guarded; // of a destroying walk
};

} // namespace veltrim::files
