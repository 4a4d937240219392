#include "platform/BufferPool.h"

#include "platform/Hardening.h"
#include "platform/SecureZero.h"
#include "platform/Workers.h"

#include <mutex>
#include <new>
#include <vector>

namespace veltrim::platform {

namespace {

struct Kept {
    std::uint8_t* data;
    std::size_t size;
    std::size_t used;
    bool locked;
};

constexpr std::size_t kPageSize = 4096;

// What the keys, subkeys and passwords of the workers may lock beside the buffers.
constexpr std::size_t kSecretsReserve = 256 * 1024;

// The least budget: two buffers of a transfer's chunk.
constexpr std::size_t kLeastBudget = 2 << 20;

struct Pool {
    std::mutex mutex;
    std::vector<Kept> kept;
    std::size_t keptLocked = 0; // bytes
    int reusers = 0;
};

Pool& pool()
{
    static Pool instance;
    return instance;
}

// Each worker holds a buffer of a transfer and one for reading back or wiping, and a large file's
// chunks one a worker.
std::size_t mostKept()
{
    return 2 * WorkerCount() + 2;
}

void clearAndFree(const Kept& buffer)
{
    SecureZero(buffer.data, buffer.used);
    if (buffer.locked) {
        ReleaseSecretPages(buffer.data, buffer.size);
    }
    ::operator delete[](buffer.data, std::align_val_t{kPageSize});
}

} // namespace

std::size_t PlainTextBudget()
{
    // Asked once: the limit a process starts with is the one it keeps.
    static const std::size_t budget = [] {
        const std::size_t lockable = LockableBytes();
        return std::max(lockable > kSecretsReserve ? lockable - kSecretsReserve : 0, kLeastBudget);
    }();
    return budget;
}

PooledBuffer::PooledBuffer(std::size_t size, Holds holds)
    : m_size(size == 0 ? kPageSize : (size + kPageSize - 1) / kPageSize * kPageSize)
    , m_protected(holds == Holds::Secrets)
{
    {
        Pool& p = pool();
        std::lock_guard lock(p.mutex);
        // The smallest kept buffer that is large enough, and kept out of swap if this one must be.
        auto best = p.kept.end();
        for (auto it = p.kept.begin(); it != p.kept.end(); ++it) {
            if (it->size >= m_size && (it->locked || !m_protected) && (best == p.kept.end() || it->size < best->size)) {
                best = it;
            }
        }
        if (best != p.kept.end()) {
            m_data = best->data;
            m_size = best->size;
            m_used = best->used;
            m_protected = best->locked;
            p.keptLocked -= best->locked ? best->size : 0;
            p.kept.erase(best);
            return;
        }
    }
    m_data = static_cast<std::uint8_t*>(::operator new[](m_size, std::align_val_t{kPageSize}));
    if (m_protected) {
        ProtectSecretPages(m_data, m_size);
    }
}

PooledBuffer::~PooledBuffer()
{
    const Kept buffer{m_data, m_size, m_used, m_protected};
    {
        Pool& p = pool();
        std::lock_guard lock(p.mutex);
        const std::size_t locked = m_protected ? m_size : 0;
        if (p.reusers > 0 && p.kept.size() < mostKept() && p.keptLocked + locked <= PlainTextBudget()) {
            try {
                p.kept.push_back(buffer);
                p.keptLocked += locked;
                return;
            } catch (...) { // no room to keep it: it is freed instead
            }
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
        released.swap(p.kept);
        p.keptLocked = 0;
    }
    for (const Kept& buffer : released) {
        clearAndFree(buffer);
    }
}

} // namespace veltrim::platform
