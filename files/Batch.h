// The batch operations of the window and of veltrim-cli: what a tree or a list of paths is turned
// into, and in which order files are copied, made durable and destroyed.
#pragma once

#include "files/CipherFile.h"
#include "files/Collection.h"
#include "files/DecryptionCheck.h"
#include "files/FileTable.h"
#include "files/FileTurns.h"
#include "files/Wipe.h"
#include "files/WipeReachText.h"
#include "platform/BufferPool.h"
#include "platform/FileSet.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace veltrim::files {

enum class Step { Encrypt, Decrypt, Wipe };

// What a batch tells its front end: one event at a time, and those of the files in the batch's order,
// each file's events together, though the files are worked on by several threads at once and the
// events come from any of them. Every member may be empty.
struct BatchEvents {
    // Before a step's first file: how many files it takes and their bytes (see Batch::Encrypt,
    // WipeSources, Destroy).
    std::function<void(Step step, std::size_t count, std::int64_t bytes)> begun;
    // Before a file's step: the file and its place among the `count` files of this step.
    std::function<void(Step step, const std::string& path, std::size_t index, std::size_t count, std::int64_t size)>
        started;
    // Bytes of the current file written so far; called from the thread that does the work, at once,
    // and only for a file that is the only one being copied.
    std::function<void(std::int64_t bytesWritten)> progressed;
    // Whether the user asked to stop; asked from any of the batch's threads. Once it answers true, no
    // file is begun, the files in hand are finished (a large copy is abandoned, its temporary
    // removed), and the step throws Stopped; failures do not hide it. Trees are then not removed.
    std::function<bool()> stopping;
    // After a file's step succeeded, with the size given when it started.
    std::function<void(Step step, std::int64_t size)> finished;
    // After a file was copied that the format leaves readable (see LeftReadable), before it is told
    // finished: its copy protects nothing, and WipeSources keeps its source.
    std::function<void(const std::string& source, const std::string& copy, std::int64_t size)> leftReadable;
    // What the user should know of work that succeeded: a destroyed file's other names (hard links)
    // now hold random bytes; at the end of the wipes, how many of the files were where an overwrite
    // may not reach their old content (see WipeReachText).
    std::function<void(const std::string& message)> noticed;
    // Each failure, after which the batch goes on with the next file. Without it the first failure
    // ends the batch: its exception leaves the call that met it.
    std::function<void(const std::string& message)> failed;
    // A decryption of `source` held back for want of the user's word (see DecryptionCheck), every file
    // as it was; the batch goes on. Without it, a failure. It may ask the user: while it waits, the
    // files in hand are finished and no other is begun.
    std::function<void(const std::string& source, const DecryptionInDoubt& doubt)> doubted;
};

// What the decryptions of a batch found, beside what they wrote.
struct DecryptionTally {
    std::size_t leftAsTheyWere = 0; // plain files that held the decryption already
    std::size_t lookRandom = 0; // outputs put in place that look like a wrong password's work
};

using Naming = std::function<std::string(std::string_view path)>;

class Batch {
public:
    // `purpose` says how its trees are walked: a batch that destroys what it collects (a wipe, or
    // sources wiped after their copies) walks them for destruction (see Purpose).
    explicit Batch(BatchEvents events, Purpose purpose = Purpose::Copy);

    // Adds what `path` stands for: a file itself, or the regular files of a directory tree whose names
    // match `mask`. A path that is a symbolic link, a folder that cannot be listed and a tree without
    // any such file are failures; nothing is touched while adding.
    void Add(const std::string& path, std::string_view mask);
    // The same for a path that must be a directory: anything else is a failure.
    void AddTree(const std::string& path, std::string_view mask);
    std::size_t size() const { return m_files.size(); }
    // Before anything is added to a batch that copies: its copies will be named by `name`, which Encrypt
    // or Decrypt must be given too. A file of a tree then is left out as it is found when it is the
    // earlier output of another file of its folder (see dropEarlierOutputs), so that the earlier
    // outputs of a large tree take no room while it is collected.
    void NameCopiesBy(Naming name) { m_copiesNamedBy = std::move(name); }

    // Writes the copy of each file under `name(path)`; the complete copies are kept for WipeSources.
    void Encrypt(std::string_view password, const Naming& name = EncryptedNaming());
    void Decrypt(std::string_view password, const Naming& name = PlainNaming(), const DecryptionRules& rules = {});
    DecryptionTally decryptionTally() const { return {m_leftAsTheyWere, m_lookRandom}; }

    // Of the last transformation (a decryption has none): how many copies the format leaves readable
    // (see LeftReadable), and how many copies there are whose sources WipeSources would destroy.
    std::size_t unprotected() const { return m_unprotected; }
    std::size_t protectedCopies() const;

    // Makes every copy durable, then wipes the source of each, if it is still what was read; the
    // sources of copies the format leaves readable stay.
    void WipeSources();

    // Wipes every file added, then removes each tree all of whose files were destroyed.
    void Destroy();

    std::size_t failures() const { return m_failures; }

    static Naming EncryptedNaming();
    static Naming PlainNaming();

private:
    // A file's place in the run of files being worked on, where its events wait their turn.
    struct Turn {
        FileTurns& turns;
        std::size_t index;
        void tell(std::function<void()> event, bool asks = false) const { turns.Tell(index, std::move(event), asks); }
    };
    struct Tree {
        std::string path;
        bool complete = true; // every file found and destroyed so far
    };
    static constexpr std::uint32_t kNoTree = FileTable::kNone;

    void addPath(const std::string& given, std::string_view mask, bool treeOnly);
    void transform(Step step, std::string_view password, const Naming& name, const DecryptionRules& rules = {});
    // The batch's files as its outputs see them (a platform::FileSet).
    class Members;
    // Settles, before any copy is made, which copies would take the name of a file of the batch or
    // of another copy, and which take a name their folder's listing did not have; each file's marks
    // in the table tell.
    void settleCopyNames(const Members& members);
    // Drops the files added more than once, before any work begins.
    void settle();
    // Drops each file whose path is the copy name of another file of the batch: the other file's
    // earlier output ("x.ciphered" beside "x" when encrypting, "x" beside "x.ciphered" when
    // decrypting), which its new copy replaces, and which is neither copied nor destroyed itself. So a
    // stopped batch, run again, finishes the rest.
    void dropEarlierOutputs();
    void addTree(const std::string& path, std::string_view mask);
    // Runs one file's step with the events around it, told in their turn; false when it failed.
    bool runStep(const Turn& turn, Step step, const std::string& path, std::size_t index, std::size_t count,
                 std::int64_t size, const std::function<void()>& work);
    void report(const std::string& message);
    // Counts a copy the format left readable and tells of it.
    void tellLeftReadable(const Turn& turn, const Transformed& copy);
    // Whether the file's copy is complete and hides its content: only then may its source go.
    bool protectsSource(std::size_t file) const;
    bool stopRequested() const { return m_events.stopping && m_events.stopping(); }
    void tellBegun(Step step, std::size_t count, std::int64_t bytes);
    std::int64_t sizeOf(std::size_t file) const; // 0 for a file whose identity is unknown
    std::int64_t bytesOfAll() const;
    // Works on `count` files, the k-th with one(turn, k), as many at once as the process has workers
    // (see FileTurns), so that one file's waits on the disk are filled with the others' work: a wipe's
    // passes each wait for the disk, and so does every small file's creation. Files of one folder go
    // together; two names of one file are not worked on at once; the files in hand hold no more plain
    // text than can be locked in memory. After a failure that ends the batch, or a stop, no file is
    // begun.
    using IdentityOfFile = std::function<std::optional<platform::FileIdentity>(std::size_t index)>;
    struct Shares {
        std::size_t count = 0;
        IdentityOfFile identityOf = {};
        std::function<std::size_t(std::size_t index)> tableIndex = {}; // the file's place in m_files
        std::function<std::size_t(std::size_t index)> plainBytes = {}; // empty: it holds no plain text
        bool alone = false; // one file at a time, with all the workers for its chunks
    };
    void inTurns(const Shares& shares, const std::function<void(const Turn& turn, std::size_t index)>& one);
    void removeTrees();
    // Destroys one name of the batch with `wipe`, or, for a later name of a file this batch has wiped
    // already through another name, removes the name alone once `beforeRemoval` has run; false when
    // it failed.
    bool destroyName(const Turn& turn, const std::string& path, const std::optional<platform::FileIdentity>& identity,
                     std::size_t index, std::size_t count, const std::function<platform::WipeReach()>& wipe,
                     const std::function<void()>& beforeRemoval = {});
    // Counts how many names of each file with several the wipes to come hold.
    void countNames(std::size_t count, const IdentityOfFile& identityOf);
    // Counts where a destroyed file was, and tells of its other names outside the batch, if it had any.
    void wiped(const Turn& turn, const std::string& path, const platform::FileIdentity& identity,
               platform::WipeReach reach);
    // Runs the wipes of `wipeAll`, then tells where the files wiped were, also when a failure ends it.
    void wipeThenTellReaches(const std::function<void()>& wipeAll);

    // The transfer buffers serve file after file while the batch lasts.
    platform::BufferReuse m_buffers;
    BatchEvents m_events;
    Purpose m_purpose;
    FileTable m_files;
    std::vector<Tree> m_trees;
    // Of the last transformation: how the copies were named, and each copy's digest (see Transformed).
    Naming m_naming;
    Naming m_copiesNamedBy; // told before the files were added, if it was
    std::vector<std::uint64_t> m_digests;
    std::unordered_map<std::uint32_t, std::uint32_t> m_sameCopyAs; // a file whose copy has an earlier file's name
    WipeReaches m_reaches; // of the files wiped so far
    // Of the wipes under way, files with several names, by device and inode: how many of their names
    // the batch holds, and which of them are overwritten already.
    std::map<std::pair<std::uint64_t, std::uint64_t>, std::uint64_t> m_namesHeld;
    std::set<std::pair<std::uint64_t, std::uint64_t>> m_overwritten;
    std::atomic<std::size_t> m_failures = 0;
    std::atomic<std::size_t> m_leftAsTheyWere = 0;
    std::atomic<std::size_t> m_lookRandom = 0;
    std::size_t m_unprotected = 0;
    std::size_t m_settled = 0; // how many of m_files settle() has seen
    std::mutex m_telling; // of the wipes' bookkeeping, and of the trees
};

} // namespace veltrim::files
