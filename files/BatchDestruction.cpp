// The destroying steps of a batch: the sources wiped after their copies, the files of a wipe, the
// other names of files with several, and the trees left empty.
#include "files/BatchMembers.h"

#include "files/TreeRemoval.h"
#include "files/Wipe.h"
#include "platform/Error.h"
#include "platform/Paths.h"
#include "platform/QuotedName.h"

#include <algorithm>

namespace veltrim::files {

using namespace batch;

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
    wipeThenTellReaches([&] {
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
    wipeThenTellReaches([&] {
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

void Batch::wipeThenTellReaches(const std::function<void()>& wipeAll)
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
