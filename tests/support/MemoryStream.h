// An in-memory Stream for tests, which can be told to stop delivering or accepting bytes.
#pragma once

#include "platform/Stream.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <mutex>
#include <new>
#include <stdexcept>
#include <vector>

namespace veltrim::test {

class MemoryStream final : public platform::Stream {
public:
    MemoryStream() = default;
    explicit MemoryStream(std::vector<std::uint8_t> data)
        : bytes(std::move(data))
    {
    }

    std::int64_t Read(void* buffer, std::int64_t n) override
    {
        ++reads;
        const std::int64_t available = std::max<std::int64_t>(0, static_cast<std::int64_t>(bytes.size()) - position);
        const std::int64_t allowed = std::min({n, available, readLimit - position});
        if (allowed <= 0) {
            return 0;
        }
        std::memcpy(buffer, bytes.data() + position, static_cast<std::size_t>(allowed));
        position += allowed;
        return allowed;
    }

    std::int64_t Write(const void* buffer, std::int64_t n) override
    {
        ++writes;
        if (position + n > throwAt) {
            if (outOfMemory) {
                throw std::bad_alloc();
            }
            throw std::runtime_error("write refused");
        }
        const std::int64_t allowed = std::min(n, writeLimit - position);
        if (allowed <= 0) {
            return 0;
        }
        if (bytes.size() < static_cast<std::size_t>(position + allowed)) {
            bytes.resize(static_cast<std::size_t>(position + allowed));
        }
        std::memcpy(bytes.data() + position, buffer, static_cast<std::size_t>(allowed));
        position += allowed;
        return allowed;
    }

    // Positional access, as files offer it, so that transfers can use two threads on it.
    bool SupportsPositionalAccess() const override { return positional; }
    std::int64_t Position() override { return position; }
    std::int64_t ReadAt(void* buffer, std::int64_t n, std::int64_t offset) override
    {
        return atOffset(offset, [&] { return Read(buffer, n); });
    }
    std::int64_t WriteAt(const void* buffer, std::int64_t n, std::int64_t offset) override
    {
        return atOffset(offset, [&] { return Write(buffer, n); });
    }

    std::int64_t Seek(std::int64_t to) override { return position = to; }
    std::int64_t Size() override { return static_cast<std::int64_t>(bytes.size()); }

    std::vector<std::uint8_t> bytes;
    std::int64_t position = 0;
    // Reads end at this position, writes stop at that one, as on a failing or full device.
    std::int64_t readLimit = std::numeric_limits<std::int64_t>::max();
    std::int64_t writeLimit = std::numeric_limits<std::int64_t>::max();
    // A write that would reach past this position throws instead, as a progress report that gives up.
    std::int64_t throwAt = std::numeric_limits<std::int64_t>::max();
    bool outOfMemory = false; // what is thrown there is std::bad_alloc
    int reads = 0;
    int writes = 0;
    bool positional = true;

private:
    // Runs a sequential transfer at `offset`, leaving the position as it was.
    template <typename Transfer>
    std::int64_t atOffset(std::int64_t offset, Transfer transfer)
    {
        std::lock_guard lock(m_mutex);
        const std::int64_t saved = position;
        position = offset;
        const std::int64_t moved = transfer();
        position = saved;
        return moved;
    }

    std::mutex m_mutex;
};

} // namespace veltrim::test
