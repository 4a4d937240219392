#include "files/Batch.h"

#include "cipher/Pipeline.h"
#include "files/Collection.h"
#include "files/PathRules.h"
#include "files/Wipe.h"
#include "platform/Directory.h"
#include "platform/Error.h"
#include "platform/Paths.h"
#include "platform/QuotedName.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <exception>
#include <map>
#include <new>
#include <set>
#include <system_error>
#include <thread>
#include <tuple>
#include <utility>

namespace veltrim::files {

Batch::Batch(BatchEvents events)
    : m_events(std::move(events))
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
    // Resolved as text first: "link/." must not reach through the link. "link/.." is refused, since the
    // system would take it to the link target's parent, and the text to the link's own folder.
    if (const auto refused = AmbiguousPathText(given)) {
        report(*refused);
        return;
    }
    const std::string path = platform::ShownPath(given);
    const auto status = platform::StatusAt(path);
    const auto kind = status ? std::optional(status->kind) : std::nullopt;
    if (kind == platform::EntryKind::SymbolicLink) {
        report(LinkRefusedText(path));
    } else if (kind == platform::EntryKind::Directory || treeOnly) {
        addTree(path, mask);
    } else {
        // Whatever else it is, or if it is missing, working on it says why it cannot be done.
        const bool regular = kind == platform::EntryKind::RegularFile;
        m_files.push_back({path, status ? std::optional(status->identity) : std::nullopt, kNoTree, regular});
    }
}

void Batch::addTree(const std::string& path, std::string_view mask)
{
    for (const Tree& added : m_trees) {
        if (added.path == path) {
            return; // given twice: it is done once
        }
    }
    const std::size_t tree = m_trees.size();
    m_trees.push_back({path});
    FileCount = 0;
    CollectFiles(
        path, mask, true,
        [&](const std::string& message) {
            m_trees[tree].complete = false;
            report(message);
        },
        &m_listed);
    if (FileCount == 0 && m_trees[tree].complete) {
        m_trees.pop_back(); // nothing of it is touched
        report("В каталоге " + platform::QuotedName(path) + " нет файлов для обработки");
        return;
    }
    for (int i = 0; i < FileCount; ++i) {
        const auto& found = FileList[static_cast<std::size_t>(i)];
        m_files.push_back({found.path, found.identity, tree, true});
    }
}

void Batch::settle()
{
    if (m_settled == m_files.size()) {
        return;
    }
    m_settled = m_files.size();
    // One file given twice, or given itself and within its folder, is worked on once: sorted by
    // identity, the names of one file stand together; the first given stays, in a tree if any had it.
    std::vector<std::size_t> order;
    order.reserve(m_files.size());
    for (std::size_t i = 0; i < m_files.size(); ++i) {
        if (m_files[i].identity) {
            order.push_back(i);
        }
    }
    const auto key = [&](std::size_t i) { return std::pair(m_files[i].identity->device, m_files[i].identity->inode); };
    std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        return std::forward_as_tuple(key(a), m_files[a].path, a) < std::forward_as_tuple(key(b), m_files[b].path, b);
    });
    std::vector<bool> again(m_files.size(), false);
    for (std::size_t k = 1; k < order.size(); ++k) {
        const std::size_t first = order[k - 1];
        const std::size_t later = order[k];
        if (key(first) != key(later) || m_files[first].path != m_files[later].path) {
            continue;
        }
        File& kept = m_files[first];
        if (kept.tree == kNoTree) {
            kept.tree = m_files[later].tree;
        }
        again[later] = true;
        order[k] = first; // a third name compares with the one that stays
    }
    std::size_t to = 0;
    for (std::size_t i = 0; i < m_files.size(); ++i) {
        if (!again[i]) {
            if (to != i) {
                m_files[to] = std::move(m_files[i]);
            }
            ++to;
        }
    }
    m_files.resize(to);
    m_settled = to;
}

bool Batch::runStep(Step step, const std::string& path, std::size_t index, std::size_t count, std::int64_t size,
                    const std::function<void()>& work)
{
    if (m_events.started) {
        const std::lock_guard lock(m_telling);
        m_events.started(step, path, index, count, size);
    }
    try {
        try {
            work();
        } catch (const std::bad_alloc&) {
            throw Error("Файл " + platform::QuotedName(platform::ShownPath(path))
                        + " не обработан: " + OutOfMemoryText());
        }
    } catch (const std::exception& e) {
        const std::lock_guard lock(m_telling);
        ++m_failures;
        if (!m_events.failed) {
            throw;
        }
        m_events.failed(e.what());
        return false;
    }
    if (m_events.finished) {
        const std::lock_guard lock(m_telling);
        m_events.finished(step, size);
    }
    return true;
}

void Batch::twoAtATime(std::size_t first, std::size_t end, const IdentityOfFile& identityOf,
                       const std::function<void(std::size_t index)>& one)
{
    std::atomic<std::size_t> next{first};
    std::atomic<bool> ended{false};
    std::exception_ptr failure;
    // Two names of one file (hard links) are never worked on at once: each would find the file held.
    std::mutex turns;
    std::condition_variable freed;
    std::optional<platform::FileIdentity> working[2];
    const auto work = [&](int self) {
        for (std::size_t i = next++; i < end && !ended; i = next++) {
            const std::optional<platform::FileIdentity> identity = identityOf(i);
            {
                std::unique_lock lock(turns);
                freed.wait(lock,
                           [&] { return !identity || !working[1 - self] || !working[1 - self]->sameFile(*identity); });
                working[self] = identity;
            }
            try {
                one(i);
            } catch (...) {
                const std::lock_guard lock(m_telling);
                if (!failure) {
                    failure = std::current_exception();
                }
                ended = true; // no further file is begun
            }
            {
                const std::lock_guard lock(turns);
                working[self].reset();
            }
            freed.notify_all();
        }
    };
    std::thread other;
    if (end - first > 1) {
        try {
            other = std::thread(work, 1);
        } catch (const std::system_error&) {
            // No thread to be had (a process limit, no memory): this one does every file.
        }
    }
    work(0);
    if (other.joinable()) {
        other.join();
    }
    if (failure) {
        std::rethrow_exception(failure);
    }
}

std::optional<Found> Batch::whatWasFound(const File& file, const std::string& destination,
                                         platform::FileSet& batchFiles) const
{
    if (!file.identity) {
        return std::nullopt;
    }
    const bool folderListed =
        file.tree != kNoTree && platform::DirectoryPart(destination) == platform::DirectoryPart(file.path);
    return Found{*file.identity, file.regular, folderListed && !m_listed.MayHold(destination), false, &batchFiles};
}

void Batch::transform(Step step, std::string_view password, const Naming& name)
{
    settle();
    const auto operation = step == Step::Encrypt ? EncryptFile : DecryptFile;
    const char* const failure = step == Step::Encrypt ? "не зашифрован" : "не расшифрован";
    const std::size_t count = m_files.size();

    // A copy must never take the place of another file of the batch, nor of another file's copy:
    // `x` before `x.ciphered`, or `a.ciphered` and `a.ciphered.ciphered` both decrypted to `a`.
    // The paths added are already in their shown form (see addPath); the names made from them may not be.
    // This is settled for every file, in order, before any is copied: for each, the earlier file whose
    // copy has its copy's name, or one of these marks.
    constexpr std::size_t kFree = static_cast<std::size_t>(-1);
    constexpr std::size_t kReplacesSource = static_cast<std::size_t>(-2);
    std::vector<std::size_t> conflict(count, kFree);
    {
        std::set<std::string_view> sources;
        for (const File& file : m_files) {
            sources.insert(file.path);
        }
        std::map<std::string, std::size_t> copiesOf;
        for (std::size_t i = 0; i < count; ++i) {
            const std::string shown = platform::ShownPath(name(m_files[i].path));
            const auto copied = copiesOf.emplace(shown, i);
            if (shown != m_files[i].path && sources.count(shown) != 0) {
                conflict[i] = kReplacesSource;
            } else if (!copied.second) {
                conflict[i] = copied.first->second;
            }
        }
    }

    // Names are not enough where the file system ignores letter case ("Report.ciphered" is
    // "report.ciphered" there): no copy replaces a file of the batch or another copy, known by identity.
    std::vector<platform::FileIdentity> identities;
    std::vector<std::string_view> paths;
    identities.reserve(count);
    paths.reserve(count);
    for (const File& file : m_files) {
        if (file.identity) {
            identities.push_back(*file.identity);
        }
        paths.push_back(file.path);
    }
    platform::FileSet batchFiles(identities, paths);
    identities = {};
    paths = {};

    // Each complete copy takes its file's place here; the places of the others go at the end, also
    // when a failure ends the batch.
    const std::size_t base = m_copies.size();
    m_copies.resize(base + count);
    struct DropUnfilled {
        std::vector<Transformed>& copies;
        std::size_t base;
        ~DropUnfilled()
        {
            copies.erase(std::remove_if(copies.begin() + static_cast<std::ptrdiff_t>(base), copies.end(),
                                        [](const Transformed& copy) { return copy.destination.empty(); }),
                         copies.end());
        }
    } dropUnfilled{m_copies, base};

    const auto copyOne = [&](std::size_t i, const ProgressCallback& progress) {
        const File& file = m_files[i];
        runStep(step, file.path, i, count, file.identity ? file.identity->size : 0, [&] {
            const std::string destination = name(file.path);
            const std::string shown = platform::ShownPath(destination);
            const auto sentence = [&] { return "Файл " + platform::QuotedName(file.path) + " " + failure + ": "; };
            if (conflict[i] == kReplacesSource) {
                throw Error(sentence() + "его копия заменила бы файл " + platform::QuotedName(shown)
                            + ", который тоже обрабатывается");
            }
            if (conflict[i] != kFree) {
                throw Error(sentence() + "в " + platform::QuotedName(shown) + " записывается копия файла "
                            + platform::QuotedName(m_files[conflict[i]].path));
            }
            const std::optional<Found> found = whatWasFound(file, shown, batchFiles);
            try {
                m_copies[base + i] =
                    operation(file.path, destination, password, progress, found ? &*found : nullptr, {});
            } catch (const platform::InTheWay&) {
                throw Error(sentence() + "его копия заменила бы файл " + platform::QuotedName(shown)
                            + ", который тоже обрабатывается");
            }
        });
    };

    // Small files are copied two at a time, since each waits on the file system more than it computes; a
    // larger one runs alone, on the two threads of its own transfer, with its progress reported. Where
    // the first failure ends the batch, files are copied one after another, so that exactly those
    // before it are done.
    const bool overlap = static_cast<bool>(m_events.failed);
    const auto small = [&](std::size_t i) {
        return overlap && m_files[i].identity && m_files[i].identity->size <= cipher::kSequentialPipeLimit;
    };
    for (std::size_t i = 0; i < count;) {
        if (!small(i)) {
            copyOne(i++, m_events.progressed);
            continue;
        }
        std::size_t end = i;
        while (end < count && small(end)) {
            ++end;
        }
        twoAtATime(
            i, end, [&](std::size_t k) { return m_files[k].identity; }, [&](std::size_t k) { copyOne(k, {}); });
        i = end;
    }
}

void Batch::Encrypt(std::string_view password, const Naming& name)
{
    transform(Step::Encrypt, password, name);
}

void Batch::Decrypt(std::string_view password, const Naming& name)
{
    transform(Step::Decrypt, password, name);
}

void Batch::WipeSources()
{
    if (m_copies.empty()) {
        return;
    }
    try {
        MakeDurable(m_copies);
    } catch (const Error& e) {
        report(std::string(e.what()) + ". Исходные файлы не удалены");
        return;
    }
    const auto identityOf = [&](std::size_t i) { return std::optional(m_copies[i].sourceIdentity); };
    tellingReaches([&] {
        twoAtATime(0, m_copies.size(), identityOf, [&](std::size_t i) {
            const Transformed& copy = m_copies[i];
            platform::WipeReach reach{};
            if (runStep(Step::Wipe, copy.source, i, m_copies.size(), copy.sourceIdentity.size,
                        [&] { reach = WipeSource(copy); })) {
                wiped(copy.source, copy.sourceIdentity, reach);
            }
        });
    });
}

void Batch::Destroy()
{
    settle();
    tellingReaches([&] {
        twoAtATime(
            0, m_files.size(), [&](std::size_t i) { return m_files[i].identity; },
            [&](std::size_t i) {
                const File& file = m_files[i];
                const auto check =
                    file.identity ? std::optional<WipeCheck>(WipeCheck{*file.identity, false}) : std::nullopt;
                platform::WipeReach reach{};
                const bool done =
                    runStep(Step::Wipe, file.path, i, m_files.size(), file.identity ? file.identity->size : 0,
                            [&] { reach = WipeFile(file.path, check); });
                if (done) {
                    wiped(file.path, file.identity.value_or(platform::FileIdentity{}), reach);
                }
                if (!done && file.tree != kNoTree) {
                    const std::lock_guard lock(m_telling);
                    m_trees[file.tree].complete = false;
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

void Batch::wiped(const std::string& path, const platform::FileIdentity& identity, platform::WipeReach reach)
{
    const std::lock_guard lock(m_telling);
    m_reaches.Add(reach);
    if (identity.links > 1 && m_events.noticed) {
        m_events.noticed(OtherNamesText(path, identity.links));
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
