#include "platform/FileOpen.h"

#include "platform/BufferPool.h"
#include "platform/Error.h"
#include "platform/windows/FileInfo.h"
#include "platform/windows/FileOpenShared.h"

namespace veltrim::platform {

int ReadFromStorage(const std::string& path, const StorageChunk& chunk)
{
    // Without the system's cache: every read goes to the device. Such reads take whole sectors into a
    // buffer aligned to them; a page-aligned buffer and sizes in multiples of 4096 suit any sector.
    const HANDLE handle =
        ::CreateFileW(SystemPath(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                      FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_NO_BUFFERING | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        return static_cast<int>(::GetLastError());
    }
    const FileStream file(nativeOf(handle));
    const auto kind = KindOfHandle(handle);
    if (!kind || *kind != EntryKind::RegularFile) {
        return kind ? notRegularReason(*kind) : static_cast<int>(::GetLastError());
    }
    // A copy read back is encrypted: its buffer need not be kept out of swap.
    PooledBuffer buffer(kStorageChunkSize, Holds::NothingSecret);
    for (std::int64_t offset = 0;;) {
        DWORD got = 0;
        if (!::ReadFile(handle, buffer.data(), static_cast<DWORD>(kStorageChunkSize), &got, nullptr)) {
            const DWORD error = ::GetLastError();
            return error == ERROR_HANDLE_EOF ? 0 : static_cast<int>(error);
        }
        if (got == 0) {
            return 0;
        }
        buffer.used(got);
        chunk(buffer.data(), got, offset);
        offset += got;
    }
}

} // namespace veltrim::platform
