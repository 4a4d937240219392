#include "files/Wipe.h"

#include "files/Collection.h"
#include "platform/BufferPool.h"
#include "platform/Directory.h"
#include "platform/Error.h"
#include "platform/FileOpen.h"
#include "platform/Paths.h"
#include "platform/QuotedName.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <random>

namespace veltrim::files {

namespace {

using Pattern = std::array<std::uint8_t, kWipePatternSize>;

// Each pass writes in large stretches made of its 4096-byte pattern repeated: the bytes on disk are
// those of 4096-byte writes, with a fraction of the system calls.
constexpr std::int64_t kWriteSize = 256 * kWipePatternSize;

// Up to kWriteSize bytes of one pass's pattern repeated. It holds no secret, so it is reused from
// file to file without being cleared.
struct WriteBuffer : platform::PooledBuffer {
    WriteBuffer()
        : PooledBuffer(kWriteSize)
    {
    }

    // Fills as much as the longest write of the pass needs: a small file needs a page, not a megabyte.
    void repeat(const Pattern& pattern, std::int64_t longest)
    {
        for (std::int64_t at = 0; at < std::min(longest, kWriteSize); at += kWipePatternSize) {
            std::memcpy(data() + at, pattern.data(), pattern.size());
        }
    }
};

// One generator for each thread, so its sequence runs on from pass to pass and from file to file.
// Nothing depends on the values; they only have to differ from the old content and between passes.
void refill(Pattern& pattern)
{
    thread_local std::mt19937_64 generator{(std::uint64_t{std::random_device{}()} << 32) | std::random_device{}()};
    static_assert(kWipePatternSize % sizeof(std::uint64_t) == 0);
    for (std::size_t at = 0; at < pattern.size(); at += sizeof(std::uint64_t)) {
        const std::uint64_t value = generator();
        std::memcpy(pattern.data() + at, &value, sizeof value);
    }
}

std::int64_t writeStretch(platform::FileStream& file, const std::uint8_t* data, std::int64_t size, std::int64_t offset)
{
    auto& seam = TestWipeSeams().write;
    return seam ? seam(file, data, size, offset) : file.WriteAt(data, size, offset);
}

// The stretches of a pass: those with data, widened to whole 4096-byte stretches of the pattern.
std::vector<std::pair<std::int64_t, std::int64_t>> stretchesToWrite(const platform::FileStream& file,
                                                                    std::int64_t length)
{
    auto extents = platform::DataExtents(file, length);
    for (auto& [start, end] : extents) {
        start -= start % kWipePatternSize;
        end = std::min(length, (end + kWipePatternSize - 1) / kWipePatternSize * kWipePatternSize);
    }
    return extents;
}

int reasonOrIo()
{
    const int reason = platform::LastError();
    return reason != 0 ? reason : platform::kIoError;
}

// Tells the wipe's progress: `pass` passes done and `written` bytes of the next, out of `data` bytes per
// pass, as bytes of a file of `length`.
struct PassProgress {
    const WipeProgress& tell;
    int pass = 0;
    std::int64_t length = 0;

    void operator()(std::int64_t written, std::int64_t data) const
    {
        if (tell && data > 0) {
            const double share = (pass + static_cast<double>(written) / data) / kWipePasses;
            tell(static_cast<std::int64_t>(share * static_cast<double>(length)));
        }
    }
};

void overwritePass(const std::string& path, platform::FileStream& file, Pattern& pattern, WriteBuffer& buffer,
                   PassProgress& progress)
{
    platform::ClearLastError();
    const std::int64_t length = file.Size();
    if (length < 0) {
        throw Error::cannotWrite(path, reasonOrIo());
    }
    const auto stretches = stretchesToWrite(file, length);
    std::int64_t longest = 0;
    std::int64_t data = 0;
    for (const auto& [start, end] : stretches) {
        longest = std::max(longest, end - start);
        data += end - start;
    }
    refill(pattern);
    buffer.repeat(pattern, longest);
    progress.length = length;
    std::int64_t written = 0;
    for (const auto& [start, end] : stretches) {
        for (std::int64_t at = start; at < end;) {
            const std::int64_t n = std::min(end - at, kWriteSize);
            platform::ClearLastError();
            if (writeStretch(file, buffer.data(), n, at) != n) {
                throw Error::cannotWrite(path, reasonOrIo());
            }
            at += n;
            progress(written += n, data);
        }
    }
    if (!platform::SyncFile(file)) {
        throw Error::cannotWrite(path, reasonOrIo());
    }
}

platform::FileToWipe openForWipe(const std::string& path, platform::FileIdentity& identity)
{
    try {
        return platform::OpenFileForWipe(path, identity);
    } catch (const Error& e) {
        RefuseLink(path, e);
        const std::string file = "Файл " + platform::QuotedName(platform::AbsolutePath(path)) + " не уничтожен: ";
        if (e.code() == platform::kInLowerLayer) {
            throw Error(file
                            + "он лежит в нижнем слое файловой системы overlay, куда запись не доходит. "
                              "Перезапись легла бы в его копию в верхнем слое, а содержимое осталось бы "
                              "в нижнем нетронутым",
                        e.code());
        }
        if (e.code() == platform::kCopiedUp) {
            throw Error(file
                            + "это копия файла из нижнего слоя файловой системы overlay, переименованная или "
                              "перенесённая, а его прежнее содержимое осталось в нижнем слое под старым именем, "
                              "куда запись не доходит",
                        e.code());
        }
        if (e.code() == platform::kLayersUnknown) {
            throw Error(file
                            + "он лежит на файловой системе overlay, слои которой программе не видны, и его "
                              "содержимое может остаться в нижнем слое, куда запись не доходит",
                        e.code());
        }
        throw;
    }
}

Error anotherFileNow(const std::string& path)
{
    return Error("Файл " + platform::QuotedName(platform::AbsolutePath(path))
                 + " не уничтожен: на его месте теперь другой файл");
}

void requireExpected(const std::string& path, const platform::FileIdentity& now, const WipeCheck& check)
{
    if (!now.sameFile(check.identity)) {
        throw anotherFileNow(path);
    }
    if (check.unchanged && now != check.identity) {
        throw Error("Файл " + platform::QuotedName(platform::AbsolutePath(path))
                    + " не уничтожен: он изменился после того, как был прочитан");
    }
}

std::string cannotRemoveText(const std::string& path, int errorCode)
{
    return "Не удалось удалить " + platform::QuotedName(platform::ShownPath(path)) + ". " + SystemErrorText(errorCode);
}

// Removes what `directory` holds; `prefix` is its path with a final separator, for the texts.
void removeContents(const platform::Directory& directory, const std::string& prefix, RegularFiles regularFiles,
                    std::vector<std::string>& failures)
{
    int error = 0;
    const auto entries = directory.List(error);
    if (!entries) {
        failures.push_back(CannotListText(prefix, error));
        return;
    }
    for (const auto& entry : *entries) {
        const bool isDirectory = entry.kind == platform::EntryKind::Directory;
        const std::size_t before = failures.size();
        if (isDirectory) {
            const platform::Directory child = directory.OpenChild(entry.name, error);
            if (!child.isOpen()) {
                failures.push_back(cannotRemoveText(prefix + entry.name, error));
                continue;
            }
            removeContents(child, prefix + entry.name + platform::kPathSeparator, regularFiles, failures);
        } else if (entry.kind == platform::EntryKind::RegularFile && regularFiles == RegularFiles::Keep) {
            failures.push_back("Файл " + platform::QuotedName(platform::ShownPath(prefix + entry.name))
                               + " не уничтожен: он появился в каталоге после того, как файлы были собраны");
            continue;
        }
        // A folder that kept something below it cannot go either; that something was named already.
        if (failures.size() == before) {
            if (const int reason = directory.Remove(entry.name, isDirectory)) {
                failures.push_back(cannotRemoveText(prefix + entry.name, reason));
            }
        }
    }
}

// Removes the emptied top directory through its parent, if the name still stands for it.
void removeTop(const std::string& path, const platform::Directory& top, std::vector<std::string>& failures)
{
    const std::string own = platform::ShownPath(path);
    const std::string parentPath = platform::DirectoryPart(own);
    const std::string name = own.substr(parentPath.size());
    if (name.empty()) { // the root of the file system
        failures.push_back(cannotRemoveText(path, platform::kFileBusy));
        return;
    }
    int reason = 0;
    const platform::Directory parent = platform::Directory::Open(parentPath, reason);
    if (reason == 0) {
        const auto named = parent.IdentityOf(name);
        const int lookup = platform::LastError();
        const auto walked = top.Identity();
        if (!named) {
            reason = lookup;
        } else if (!walked || !named->sameFile(*walked)) {
            reason = platform::kFileBusy; // the name now stands for something else, which stays
        } else {
            reason = parent.Remove(name, true);
        }
    }
    if (reason != 0) {
        failures.push_back(cannotRemoveText(path, reason));
    }
}

} // namespace

WipeSeams& TestWipeSeams()
{
    static WipeSeams seams;
    return seams;
}

std::optional<platform::WipeReach>& TestWipeReach()
{
    static std::optional<platform::WipeReach> reach;
    return reach;
}

std::string LinkRefusedText(const std::string& path)
{
    return platform::QuotedName(platform::ShownPath(path))
           + " — символическая ссылка. Ссылки не обрабатываются: укажите сам файл "
             "или каталог";
}

void RefuseLink(const std::string& path, const Error& failure)
{
    if (failure.code() != platform::kIsLink) {
        return;
    }
    if (const auto status = platform::StatusAt(path); status && status->kind == platform::EntryKind::SymbolicLink) {
        throw Error(LinkRefusedText(path));
    }
}

platform::WipeReach WipeFile(const std::string& path, const std::optional<WipeCheck>& check,
                             const WipeProgress& progress)
{
    platform::FileIdentity identity;
    platform::FileToWipe held = openForWipe(path, identity);
    if (check) {
        requireExpected(path, identity, *check);
    }
    Pattern pattern{};
    WriteBuffer buffer;
    PassProgress passes{progress};
    for (int pass = 0; pass < kWipePasses; ++pass) {
        passes.pass = pass;
        overwritePass(path, held.file, pattern, buffer, passes);
        if (auto& seam = TestWipeSeams().afterPass) {
            seam(pass, held.file);
        }
    }
    // Deleted while still open and leased: nobody can open it between the last pass and now.
    if (const int reason = platform::DeleteOpenFile(path, held, identity)) {
        throw Error("Файл " + platform::QuotedName(platform::AbsolutePath(path)) + " перезаписан, но не удалён. "
                    + SystemErrorText(reason));
    }
    return TestWipeReach().value_or(held.reach);
}

void RemoveWipedName(const std::string& path, const platform::FileIdentity& identity)
{
    const std::string shown = platform::ShownPath(path);
    const std::string folderPath = platform::DirectoryPart(shown);
    const std::string name = shown.substr(folderPath.size());
    int reason = 0;
    const platform::Directory folder = platform::Directory::Open(folderPath, reason);
    if (reason == 0) {
        const auto named = folder.IdentityOf(name);
        if (!named) {
            reason = platform::LastError();
        } else if (!named->sameFile(identity)) {
            throw anotherFileNow(path);
        } else {
            reason = folder.Remove(name, false);
        }
    }
    if (reason != 0) {
        throw Error(cannotRemoveText(path, reason), reason);
    }
}

std::string WipeReachText(platform::WipeReach reach, std::size_t count)
{
    using platform::WipeReach;
    const std::string files = "файлов " + std::to_string(count) + ". ";
    switch (reach) {
    case WipeReach::InPlace: return {};
    case WipeReach::Flash:
        return "На флеш-памяти (SSD, USB-флешка, карта памяти): " + files
               + "Контроллер такого накопителя сам выбирает, куда писать, и прежние копии данных могут "
                 "остаться в ячейках, до которых перезапись не доходит";
    case WipeReach::Relocated:
        return "На файловой системе с копированием при записи или журналом данных, или в блоках, общих с "
               "другими файлами: "
               + files + "Перезапись легла в новые блоки, а старые остались на диске, пока их не займёт другое";
    case WipeReach::Memory:
        return "В оперативной памяти (tmpfs, RAM-диск): " + files
               + "Их содержимое могло быть выгружено в файл или раздел подкачки, и там оно не перезаписано";
    case WipeReach::Remote:
        return "На сетевой файловой системе или FUSE: " + files
               + "Что хранят сервер или драйвер (копии, снимки, корзину), программе неизвестно";
    case WipeReach::Unknown:
        return "На носителе, устройство которого программе узнать не удалось: " + files
               + "Перезапись могла не дойти до их прежнего содержимого, если это флеш-память, файловая система с "
                 "копированием при записи или сеть";
    }
    return {};
}

std::vector<std::string> WipeReaches::Texts() const
{
    std::vector<std::string> texts;
    for (std::size_t i = 0; i < m_counts.size(); ++i) {
        if (m_counts[i] > 0) {
            if (auto text = WipeReachText(static_cast<platform::WipeReach>(i), m_counts[i]); !text.empty()) {
                texts.push_back(std::move(text));
            }
        }
    }
    return texts;
}

std::vector<std::string> RemoveDirectoryTree(const std::string& directory, RegularFiles regularFiles)
{
    std::vector<std::string> failures;
    int error = 0;
    const platform::Directory top = platform::Directory::Open(directory, error);
    if (!top.isOpen()) {
        if (!platform::IsNotFound(error)) {
            failures.push_back(cannotRemoveText(directory, error));
        }
        return failures;
    }
    removeContents(top, platform::IncludeTrailingSeparator(directory), regularFiles, failures);
    if (failures.empty()) {
        removeTop(directory, top, failures);
    }
    return failures;
}

} // namespace veltrim::files
