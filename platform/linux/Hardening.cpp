#include "platform/Hardening.h"

#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <unistd.h>

namespace veltrim::platform {

void HardenProcess()
{
    // Either alone leaves a way: the limit can be raised again by the process, and a dumpable
    // process may still be dumped by a core pattern that pipes to a program. The limit comes last, so
    // that whoever sees it at zero (a test, through /proc) finds the process undumpable already.
    ::prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
    const rlimit none{0, 0};
    ::setrlimit(RLIMIT_CORE, &none);
}

std::size_t PageSize() noexcept
{
    const long size = ::sysconf(_SC_PAGESIZE);
    return size > 0 ? static_cast<std::size_t>(size) : 4096;
}

void ProtectSecretPages(void* data, std::size_t size) noexcept
{
    ::madvise(data, size, MADV_DONTDUMP);
    ::mlock(data, size); // refused beyond RLIMIT_MEMLOCK: the pages stay usable, only swappable
}

std::size_t LockableBytes() noexcept
{
    rlimit limit = {};
    if (::getrlimit(RLIMIT_MEMLOCK, &limit) != 0) {
        return 0;
    }
    return limit.rlim_cur == RLIM_INFINITY ? static_cast<std::size_t>(-1) : static_cast<std::size_t>(limit.rlim_cur);
}

void ReleaseSecretPages(void* data, std::size_t size) noexcept
{
    ::munlock(data, size);
    ::madvise(data, size, MADV_DODUMP);
}

} // namespace veltrim::platform
