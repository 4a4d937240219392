// What keeps a process's secrets (passwords, keys, the plain text it reads) inside it: no core dump,
// no memory of secrets in dumps or swap, and no library loaded from where a document lies.
#pragma once

#include <cstddef>
#include <new>

namespace veltrim::platform {

// Called first in main, before any library loads a module or any secret is read. Linux: no core
// dump (the core size limit and the dumpable flag), which also keeps other processes of the user
// from reading this one's memory. Windows: libraries are loaded only from the system folder and the
// program's own, never from the current folder, and a crash leaves no dump of the heap.
void HardenProcess();

// Keeps whole pages at `data` out of crash dumps and, where the system allows it, out of swap (a
// locked-memory limit may refuse the lock: the pages are used all the same). `size` is a multiple of
// the page size. ReleaseSecretPages undoes it before the pages are freed.
void ProtectSecretPages(void* data, std::size_t size) noexcept;
void ReleaseSecretPages(void* data, std::size_t size) noexcept;

// The system's page size, the unit in which memory is protected (sysconf on Linux, GetSystemInfo on
// Windows).
std::size_t PageSize() noexcept;
// How many bytes the process may lock in memory: RLIMIT_MEMLOCK on Linux, the minimum working set
// on Windows.
std::size_t LockableBytes() noexcept;

// Memory for a small secret, in protected pages that are kept for reuse: a key or a password costs
// no system call once its pages exist. FreeSecret clears the bytes.
void* AllocateSecret(std::size_t size);
void FreeSecret(void* data, std::size_t size) noexcept;

// A standard allocator over AllocateSecret, for containers that hold secrets.
template <typename T>
struct SecretAllocator {
    using value_type = T;
    SecretAllocator() = default;
    template <typename U>
    SecretAllocator(const SecretAllocator<U>&) noexcept
    {
    }
    T* allocate(std::size_t n) { return static_cast<T*>(AllocateSecret(n * sizeof(T))); }
    void deallocate(T* p, std::size_t n) noexcept { FreeSecret(p, n * sizeof(T)); }
    template <typename U>
    bool operator==(const SecretAllocator<U>&) const noexcept
    {
        return true;
    }
};

} // namespace veltrim::platform
