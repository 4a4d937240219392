/*
 * Hands out page-rounded buffers, first from a mutex-guarded list of dropped ones, else newly
 * allocated. While a BufferReuse is alive and fewer than four are kept, a dropped buffer joins the
 * list uncleared, together with its count of used bytes. Otherwise it is cleared and freed, as the
 * whole list is when the last BufferReuse ends.
 */
#include "platform/BufferPool.h"

#include "platform/Hardening.h"
#include "platform/SecureZero.h"

#include <mutex>
#include <new>
#include <vector>

namespace veltrim::platform {

namespace {

struct Kept {
    std::uint8_t* data;
    std::size_t size;
    std::size_t used;
};

constexpr std::size_t kPageSize = 4096;

// Two threads of a transfer and a wipe need no more at a time.
constexpr std::size_t kMostKept = 4;

struct Pool {
    std::mutex mutex;
    std::vector<Kept> kept;
    int reusers = 0;
};

Pool& pool()
{
    static Pool instance;
    return instance;
}

void clearAndFree(const Kept& buffer)
{
    SecureZero(buffer.data, buffer.used);
    ReleaseSecretPages(buffer.data, buffer.size);
    ::operator delete[](buffer.data, std::align_val_t{kPageSize});
}

} // namespace

PooledBuffer::PooledBuffer(std::size_t size)
    : m_size(size == 0 ? kPageSize : (size + kPageSize - 1) / kPageSize * kPageSize)
{
    {
        Pool& p = pool();
        std::lock_guard lock(p.mutex);
        for (auto it = p.kept.begin(); it != p.kept.end(); ++it) {
            // Only an equal rounded size matches: a request for 5000 bytes looks for a kept buffer
            // of exactly 8192.
            if (it->size == m_size) {
                m_data = it->data;
                // The old count comes along, since bytes beyond this transfer's reach may still
                // hold an earlier one's data.
                m_used = it->used;
                p.kept.erase(it);
                return;
            }
        }
    }
    m_data = static_cast<std::uint8_t*>(::operator new[](m_size, std::align_val_t{kPageSize}));
    ProtectSecretPages(m_data, m_size);
}

PooledBuffer::~PooledBuffer()
{
    const Kept buffer{m_data, m_size, m_used};
    {
        Pool& p = pool();
        std::lock_guard lock(p.mutex);
        if (p.reusers > 0 && p.kept.size() < kMostKept) {
            p.kept.push_back(buffer);
            return;
        }
    }
    clearAndFree(buffer);
}

BufferReuse::BufferReuse()
{
    Pool& p = pool();
    std::lock_guard lock(p.mutex);
    ++p.reusers;
}

BufferReuse::~BufferReuse()
{
    std::vector<Kept> released;
    {
        Pool& p = pool();
        std::lock_guard lock(p.mutex);
        if (--p.reusers > 0) {
            return;
        }
        // Taken out under the lock but cleared after it, so that other threads need not wait for
        // the clearing.
        released.swap(p.kept);
    }
    for (const Kept& buffer : released) {
        clearAndFree(buffer);
    }
}

} // namespace veltrim::platform
