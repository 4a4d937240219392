// What a copy's bytes were when they were written, to compare with what the storage gives back.
#pragma once

#include <atomic>
#include <cstdint>

namespace veltrim::files {

// A 64-bit digest of a file's content, built from 4096-byte blocks each keyed by its place, so that
// blocks added in any order, from any thread, sum up to one value. It tells a storage that returns
// other bytes than it was given, or the right bytes at the wrong place, from one that returns what it
// got. It is no defence against someone who chooses the bytes.
class CopyDigest {
public:
    static constexpr std::int64_t kBlockSize = 4096;

    // Adds `size` bytes that lie at `offset`: a whole number of blocks, or the last bytes of the
    // content. Bytes that do not start a block, or whose place is not known (a negative offset),
    // leave the digest unusable (see usable).
    void Add(const std::uint8_t* data, std::int64_t size, std::int64_t offset) noexcept;

    bool usable() const noexcept { return !m_unaligned.load(); }
    std::uint64_t value() const noexcept { return m_sum.load(); }

private:
    std::atomic<std::uint64_t> m_sum{0};
    std::atomic<bool> m_unaligned{false};
};

} // namespace veltrim::files
