#include "files/BatchMembers.h"

#include "cipher/Pipeline.h"
#include "files/LinkRefusal.h"
#include "files/PathRules.h"
#include "files/Unprotected.h"
#include "platform/Directory.h"
#include "platform/Error.h"
#include "platform/Paths.h"
#include "platform/QuotedName.h"
#include "platform/Workers.h"

#include <algorithm>
#include <new>
#include <utility>

namespace veltrim::files {

using namespace batch;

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
                found = Found{.source = *identity,
                              .sourceRegular = m_files.regular(i),
                              .destinationAbsent = (marks & kCopyNameIsNew) != 0,
                              .batch = &members,
                              .member = i};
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

} // namespace veltrim::files
