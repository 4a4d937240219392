// A Stream over an open file descriptor, which it owns and closes.
#pragma once

#include "platform/Stream.h"

namespace veltrim::platform {

class FileStream final : public Stream {
public:
    explicit FileStream(int descriptor) noexcept;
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

    int descriptor() const noexcept { return m_descriptor; }
    // Closes the file now; returns false when the system reports an error on close.
    bool close() noexcept;

private:
    int m_descriptor = -1;
};

} // namespace veltrim::platform
