// A stream operation folds its own key, in protected memory, and pipes the blocks through it.
#include "cipher/IdeaStream.h"

#include "cipher/Pipeline.h"

#include <memory>
#include <new>
#include <utility>

namespace veltrim::cipher {

namespace {

using BlockTransform = void (*)(const IdeaKey&, std::uint8_t*, std::size_t);

// One flag per thread, so a failure on one thread is not reported to a caller on another.
thread_local bool ranOutOfMemory = false;

bool transformStream(platform::Stream& dest, platform::Stream& source, std::string_view password, std::int64_t count,
                     BlockTransform transform, bool decrypting) noexcept
{
    try {
        if (count < 0) {
            return false;
        }
        // Handled before any key exists, because IdeaDeriveKeyBuffer requires a non-empty
        // password.
        if (password.empty()) {
            dest.CopyFrom(source, count);
            return true;
        }
        auto key = std::make_unique<ProtectedIdeaKey>();
        IdeaDeriveKeyBuffer(password, key->keyBuffer);
        IdeaComputeEncryptSubkeys(*key);
        // The inverses cost more than the rest of a small file's work; only decryption needs them.
        if (decrypting) {
            // Must follow IdeaComputeEncryptSubkeys, whose table it inverts.
            IdeaComputeDecryptSubkeys(*key);
        }
        // Large streams call the lambda from several workers at once; they share the key, which is
        // only read from here on. With a count of 20, blocks is 2 and the last 4 bytes are written
        // as read.
        return PipeBlocks(dest, source, count,
                          [&](std::uint8_t* data, std::size_t blocks) { transform(*key, data, blocks); });
    } catch (const std::bad_alloc&) {
        // PipeBlocks rethrows a worker's exception on the calling thread, so the flag set here is
        // the caller's own.
        ranOutOfMemory = true;
        return false;
    } catch (...) {
        return false;
    }
}

} // namespace

bool StreamRanOutOfMemory() noexcept
{
    return std::exchange(ranOutOfMemory, false);
}

bool IdeaEncryptStream(platform::Stream& dest, platform::Stream& source, std::string_view password,
                       std::int64_t count) noexcept
{
    return transformStream(dest, source, password, count, IdeaEncryptBlocks, false);
}

bool IdeaDecryptStream(platform::Stream& dest, platform::Stream& source, std::string_view password,
                       std::int64_t count) noexcept
{
    // The true must accompany IdeaDecryptBlocks: without it decryptSubkeys would stay all zero.
    return transformStream(dest, source, password, count, IdeaDecryptBlocks, true);
}

} // namespace veltrim::cipher
