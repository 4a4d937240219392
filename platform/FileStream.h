// A Stream over an open file, which it owns and closes.
#pragma once

#include "platform/Stream.h"

#include <atomic>
#include <cstdint>

namespace veltrim::platform {

// The system's handle of an open file: a descriptor on POSIX systems (platform/linux/Descriptor.h),
// a HANDLE on Windows.
using NativeFile = std::intptr_t;
inline constexpr NativeFile kNoFile = -1;

// Closes a handle of the system; false when the system reports a failure (some file systems report
// a failed write only then).
bool CloseNativeFile(NativeFile file) noexcept;

class FileStream final : public Stream {
public:
    explicit FileStream(NativeFile file) noexcept;
    ~FileStream() override;
    FileStream(FileStream&& other) noexcept;
    FileStream& operator=(FileStream&& other) noexcept;
    FileStream(const FileStream&) = delete;
    FileStream& operator=(const FileStream&) = delete;

    std::int64_t Read(void* buffer, std::int64_t n) override;
    std::int64_t Write(const void* buffer, std::int64_t n) override;
    std::int64_t Seek(std::int64_t position) override;
    std::int64_t Size() override;
    bool SupportsPositionalAccess() const override { return true; }
    std::int64_t Position() override;
    std::int64_t ReadAt(void* buffer, std::int64_t n, std::int64_t offset) override;
    std::int64_t WriteAt(const void* buffer, std::int64_t n, std::int64_t offset) override;

    NativeFile native() const noexcept { return m_file; }
    bool isOpen() const noexcept { return m_file != kNoFile; }
    // The system's reason for the first transfer that failed (an errno value), or 0. Transfers may
    // run on other threads, so this is what tells the caller why one stopped short.
    int failure() const noexcept { return m_failure.load(); }
    // Closes the file now; returns false when the system reports an error on close.
    bool close() noexcept;

private:
    template <typename Transfer>
    std::int64_t transferAll(std::int64_t n, Transfer transfer);

    NativeFile m_file = kNoFile;
    std::atomic<int> m_failure{0};
};

} // namespace veltrim::platform
