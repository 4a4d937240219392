#include "files/Wipe.h"

#include "files/LinkRefusal.h"
#include "files/TreeRemoval.h"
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
// file to file without being cleared, and it takes none of the memory that plain text may lock.
struct WriteBuffer : platform::PooledBuffer {
    WriteBuffer()
        : PooledBuffer(kWriteSize, platform::Holds::NothingSecret)
    {
    }

    // Fills as much as the longest write of the pass needs: a small file needs a page, not a megabyte.
    void repeat(const Pattern& pattern, std::int64_t longest)
    {
        // Copies whole patterns, so a length that is not a multiple of 4096 is rounded up: 5000
        // gives two copies, 8192 bytes. kWriteSize is itself a multiple of 4096, so the last copy
        // still ends inside the buffer. A longest of 0 copies nothing.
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
    // Without this the last eight-byte copy below would run past the end of the pattern.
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
        // Starting on a multiple of 4096 keeps the pattern in step with file offsets, so two
        // extents that touch the same 4096 bytes put the same bytes there. With a length of 10000,
        // an extent of 5000 to 9000 becomes 4096 to 10000: the end rounds up to 12288 and is then
        // cut to the length, so the file does not grow.
        start -= start % kWipePatternSize;
        end = std::min(length, (end + kWipePatternSize - 1) / kWipePatternSize * kWipePatternSize);
    }
    return extents;
}

// The reason for a failed call, or a general I/O error when the system gave none, as after a write
// that merely came up short. It is meaningful only if the last error was cleared beforehand;
// otherwise an older, unrelated code could be reported.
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
        // With no data to write there is nothing to divide by, so an empty file or one made of
        // holes reports no progress. Otherwise the finished passes and the current fraction are
        // scaled to the file's length: halfway through pass 1 of three the share is (1 + 0.5) / 3
        // = 0.5, which is 4000 for a file of 8000 bytes.
        if (tell && data > 0) {
            const double share = (pass + static_cast<double>(written) / data) / kWipePasses;
            tell(static_cast<std::int64_t>(share * static_cast<double>(length)));
        }
    }
};

// Runs one pass: measures the file, draws a new pattern, writes the stretches and flushes them. It
// throws at the first failure, so a later pass does not start on top of an incomplete one.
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
    // Both figures are needed before the first write: the longest stretch decides how much of the
    // buffer to fill, and the total is the divisor for progress.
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
            // No write exceeds the longest stretch or kWriteSize, so it stays within the part of
            // the buffer that was filled. A stretch of 2.5 MiB goes out as 1, 1 and 0.5 MiB, each
            // beginning at the start of a pattern.
            const std::int64_t n = std::min(end - at, kWriteSize);
            platform::ClearLastError();
            if (writeStretch(file, buffer.data(), n, at) != n) {
                throw Error::cannotWrite(path, reasonOrIo());
            }
            at += n;
            progress(written += n, data);
        }
    }
    // The flush has to come before the next pass. Otherwise the system could keep the writes in
    // its cache and put only the final pass on the device.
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
    // The pattern and buffer are shared by the passes, and each pass refills them before writing.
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
        throw Error(CannotRemoveText(path, reason), reason);
    }
}

} // namespace veltrim::files
