// A page-aligned buffer for large transfers (an unaligned one halves the kernel's copy speed). It is
// cleared when freed, since it may have held a user's plain text.
#pragma once

#include "platform/SecureZero.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <new>

namespace veltrim::platform {

class AlignedBuffer {
public:
    static constexpr std::size_t kPageSize = 4096;

    // `size` is rounded up to whole pages, at least one.
    explicit AlignedBuffer(std::size_t size)
        : m_size(size == 0 ? kPageSize : (size + kPageSize - 1) / kPageSize * kPageSize)
        , m_data(static_cast<std::uint8_t*>(std::aligned_alloc(kPageSize, m_size)))
    {
        if (m_data == nullptr) {
            throw std::bad_alloc();
        }
    }
    ~AlignedBuffer()
    {
        SecureZero(m_data, m_size);
        std::free(m_data);
    }
    AlignedBuffer(const AlignedBuffer&) = delete;
    AlignedBuffer& operator=(const AlignedBuffer&) = delete;

    std::uint8_t* data() const { return m_data; }
    std::size_t size() const { return m_size; }

private:
    std::size_t m_size;
    std::uint8_t* m_data;
};

} // namespace veltrim::platform
