#include "files/Collection.h"

#include "platform/Directory.h"
#include "platform/Error.h"
#include "platform/Paths.h"
#include "platform/QuotedName.h"

#include <algorithm>

namespace veltrim::files {

std::vector<CollectedFile> FileList;
int FileCount = 0;

namespace {

char foldLatin(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

void store(std::string path, const platform::FileIdentity& identity)
{
    const auto index = static_cast<std::size_t>(FileCount);
    if (index < FileList.size()) {
        FileList[index] = {std::move(path), identity};
    } else {
        FileList.push_back({std::move(path), identity});
    }
    ++FileCount;
}

struct Walk {
    std::string_view mask;
    bool recurse;
    const CollectionFailure& failed;
    ListedPaths* listed;

    void fail(const std::string& message) const
    {
        if (!failed) {
            throw Error(message);
        }
        failed(message);
    }

    void collect(const platform::Directory& directory, const std::string& prefix) const
    {
        int error = 0;
        const auto entries = directory.List(error);
        if (!entries) {
            fail(CannotListText(prefix, error));
            return;
        }
        for (const auto& entry : *entries) {
            if (listed != nullptr) {
                listed->Add(prefix, entry.name);
            }
            if (entry.kind == platform::EntryKind::Directory && recurse) {
                const platform::Directory child = directory.OpenChild(entry.name, error);
                if (!child.isOpen()) {
                    fail(CannotListText(prefix + entry.name, error));
                    continue;
                }
                collect(child, prefix + entry.name + platform::kPathSeparator);
            } else if (entry.kind == platform::EntryKind::RegularFile && MatchesMask(entry.name, mask)) {
                // Gone since the listing: nothing to collect. Anything else that hides it is a failure.
                const auto identity = directory.IdentityOf(entry.name);
                if (identity) {
                    store(prefix + entry.name, *identity);
                } else if (const int reason = platform::LastError(); !platform::IsNotFound(reason)) {
                    fail(Error::cannotOpen(prefix + entry.name, reason).what());
                }
            }
        }
    }
};

} // namespace

bool MatchesMask(std::string_view name, std::string_view mask)
{
    // Greedy matching that backtracks only to the latest "*": linear for masks with one star.
    std::size_t n = 0, m = 0;
    std::size_t starMask = std::string_view::npos, starName = 0;
    while (n < name.size()) {
        if (m < mask.size() && mask[m] == '*') {
            starMask = m++;
            starName = n;
        } else if (m < mask.size() && foldLatin(mask[m]) == foldLatin(name[n])) {
            ++m;
            ++n;
        } else if (starMask != std::string_view::npos) {
            m = starMask + 1;
            n = ++starName;
        } else {
            return false;
        }
    }
    while (m < mask.size() && mask[m] == '*') {
        ++m;
    }
    return m == mask.size();
}

void CollectFiles(const std::string& directory, std::string_view mask, bool recurse, const CollectionFailure& failed,
                  ListedPaths* listed)
{
    const Walk walk{mask, recurse, failed, listed};
    const std::string prefix = platform::IncludeTrailingSeparator(directory);
    int error = 0;
    const platform::Directory top = platform::Directory::Open(directory, error);
    if (!top.isOpen()) {
        walk.fail(CannotListText(prefix, error));
        return;
    }
    walk.collect(top, prefix);
}

namespace {

// A path's digest, never 0.
std::size_t digestOf(std::string_view path)
{
    return std::hash<std::string_view>{}(path) | 1;
}

} // namespace

void ListedPaths::Add(std::string_view folder, std::string_view name)
{
    m_path.assign(folder).append(name);
    if (2 * (m_count + 1) > m_slots.size()) {
        std::vector<std::size_t> old(std::max<std::size_t>(64, 2 * m_slots.size()), 0);
        old.swap(m_slots);
        m_count = 0;
        for (const std::size_t digest : old) {
            if (digest != 0) {
                insert(digest);
            }
        }
    }
    insert(digestOf(m_path));
}

void ListedPaths::insert(std::size_t digest)
{
    const std::size_t mask = m_slots.size() - 1;
    std::size_t at = digest & mask;
    while (m_slots[at] != 0 && m_slots[at] != digest) {
        at = (at + 1) & mask;
    }
    m_count += m_slots[at] == 0 ? 1 : 0;
    m_slots[at] = digest;
}

bool ListedPaths::MayHold(std::string_view path) const
{
    if (m_slots.empty()) {
        return false;
    }
    const std::size_t digest = digestOf(path);
    const std::size_t mask = m_slots.size() - 1;
    for (std::size_t at = digest & mask;; at = (at + 1) & mask) {
        if (m_slots[at] == digest) {
            return true;
        }
        if (m_slots[at] == 0) {
            return false;
        }
    }
}

std::string CannotListText(const std::string& directory, int errorCode)
{
    return "Не удалось прочитать каталог " + platform::QuotedName(platform::ShownPath(directory)) + ". "
           + SystemErrorText(errorCode);
}

} // namespace veltrim::files
