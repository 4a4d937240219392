#include "platform/FileSet.h"

#include "platform/Paths.h"

namespace veltrim::platform {

std::string FileSet::FoldCase(std::string_view text)
{
    std::string folded(text);
    for (std::size_t i = 0; i < folded.size(); ++i) {
        auto& c = reinterpret_cast<unsigned char&>(folded[i]);
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<unsigned char>(c - 'A' + 'a');
        } else if (c == 0xD0 && i + 1 < folded.size()) {
            // U+0400..U+043F in UTF-8: the capitals U+0400..U+042F become U+0450..U+045F and U+0430..U+044F.
            auto& next = reinterpret_cast<unsigned char&>(folded[i + 1]);
            if (next >= 0x80 && next <= 0x8F) {
                c = 0xD1;
                next = static_cast<unsigned char>(next + 0x10);
            } else if (next >= 0x90 && next <= 0x9F) {
                next = static_cast<unsigned char>(next + 0x20);
            } else if (next >= 0xA0 && next <= 0xAF) {
                c = 0xD1;
                next = static_cast<unsigned char>(next - 0x20);
            }
            ++i;
        }
    }
    return folded;
}

namespace {

// The name `path`'s folder stores for it: another spelling where the file system ignores case.
std::optional<std::string> storedSpelling(const std::string& path)
{
    const std::string folder = DirectoryPart(path);
    const auto stored = FindStoredName(folder.empty() ? std::string(".") : folder, path.substr(folder.size()));
    return stored ? std::optional(folder + *stored) : std::nullopt;
}

} // namespace

// Known to the batch once in place: an output of the batch that would replace it under another
// spelling finds it in the way, while a file that outputs still being written would only reach is
// not taken for theirs. By its path alone: where names differ in case only, the folder's entries tell
// whether two paths reach one file (see IsBatchFile), and a look at the file's identity would cost
// every output a call.
void AtomicOutput::joinBatch()
{
    if (m_guard.batch != nullptr) {
        m_guard.batch->Joined(m_guard.member, m_destination);
    }
}

bool IsBatchFile(const FileSet& batch, std::size_t member, const std::string& path, const FileIdentity& identity)
{
    if (batch.Holds(identity)) {
        return true;
    }
    // Some file systems that ignore case (FUSE) give one file another inode number under each
    // spelling: the folder's own entries tell. The entry stored for `path` may be a file of the
    // batch under its listed spelling, or an output of the batch may have no entry of its own but
    // this one. Listing the folder for every output would cost a batch over existing files time in
    // the square of the folder's size: the batch's own listing answers where it still holds.
    const std::vector<std::string> others = batch.SpellingsOf(path);
    if (!others.empty() || !batch.ListedAsItIs(member, path)) {
        const auto stored = storedSpelling(path);
        if (stored && *stored != path && batch.HoldsPath(*stored)) {
            return true;
        }
    }
    for (const std::string& other : others) {
        const auto otherStored = other != path ? storedSpelling(other) : std::nullopt;
        if (otherStored && *otherStored != other) {
            return true;
        }
    }
    return false;
}

} // namespace veltrim::platform
