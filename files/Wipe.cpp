#include "files/Wipe.h"

#include "platform/AlignedBuffer.h"
#include "platform/Directory.h"
#include "platform/Error.h"
#include "platform/FileOpen.h"
#include "platform/Paths.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <random>

namespace veltrim::files {

namespace {

using Pattern = std::array<std::uint8_t, kWipePatternSize>;

// Each pass writes in large stretches made of its 4096-byte pattern repeated: the bytes on disk are
// those of 4096-byte writes, with a fraction of the system calls.
constexpr std::int64_t kWriteSize = 256 * kWipePatternSize;

// kWriteSize bytes of one pass's pattern repeated.
struct WriteBuffer : platform::AlignedBuffer {
    WriteBuffer()
        : AlignedBuffer(kWriteSize)
    {
    }

    void repeat(const Pattern& pattern)
    {
        for (std::int64_t at = 0; at < kWriteSize; at += kWipePatternSize) {
            std::memcpy(data() + at, pattern.data(), pattern.size());
        }
    }
};

// One generator for the process, so its sequence runs on from pass to pass and from file to file.
// Nothing depends on the values; they only have to differ from the old content and between passes.
void refill(Pattern& pattern)
{
    static std::mt19937 generator{std::random_device{}()};
    for (auto& byte : pattern) {
        byte = static_cast<std::uint8_t>(generator());
    }
}

std::int64_t writeStretch(platform::FileStream& file, const std::uint8_t* data, std::int64_t size)
{
    auto& seam = TestWipeSeams().write;
    return seam ? seam(file, data, size) : file.Write(data, size);
}

int reasonOrIo()
{
    return errno != 0 ? errno : EIO;
}

void overwritePass(const std::string& path, platform::FileStream& file, Pattern& pattern, WriteBuffer& buffer)
{
    refill(pattern);
    buffer.repeat(pattern);
    errno = 0;
    const std::int64_t length = file.Size();
    if (length < 0 || file.Seek(0) != 0) {
        throw Error::cannotWrite(path, reasonOrIo());
    }
    for (std::int64_t remaining = length; remaining > 0;) {
        const std::int64_t n = std::min(remaining, kWriteSize);
        errno = 0;
        if (writeStretch(file, buffer.data(), n) != n) {
            throw Error::cannotWrite(path, reasonOrIo());
        }
        remaining -= n;
    }
    if (!platform::SyncFile(file)) {
        throw Error::cannotWrite(path, reasonOrIo());
    }
}

} // namespace

WipeSeams& TestWipeSeams()
{
    static WipeSeams seams;
    return seams;
}

void WipeFile(const std::string& path)
{
    platform::FileStream file = platform::OpenFileForWipe(path);
    Pattern pattern{};
    WriteBuffer buffer;
    for (int pass = 0; pass < kWipePasses; ++pass) {
        overwritePass(path, file, pattern, buffer);
        if (auto& seam = TestWipeSeams().afterPass) {
            seam(pass, file);
        }
    }
    file.close();
    platform::DeleteFile(path);
}

void RemoveDirectoryTree(const std::string& directory)
{
    if (const auto entries = platform::ListDirectory(directory)) {
        for (const auto& entry : *entries) {
            const std::string path = platform::IncludeTrailingSeparator(directory) + entry.name;
            if (entry.kind == platform::EntryKind::Directory) {
                RemoveDirectoryTree(path);
            } else {
                platform::DeleteFile(path);
            }
        }
    }
    platform::RemoveEmptyDirectory(directory);
}

} // namespace veltrim::files
