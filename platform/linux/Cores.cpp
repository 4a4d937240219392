#include "platform/Workers.h"

#include <cerrno>

#include <sched.h>

namespace veltrim::platform {

std::size_t UsableCores()
{
    // The set grows until the kernel's own fits: a machine may have more CPUs than cpu_set_t holds.
    for (int cpus = CPU_SETSIZE; cpus <= (1 << 16); cpus *= 2) {
        cpu_set_t* const set = CPU_ALLOC(cpus);
        if (set == nullptr) {
            break;
        }
        const std::size_t size = CPU_ALLOC_SIZE(cpus);
        const int got = ::sched_getaffinity(0, size, set);
        const int count = got == 0 ? CPU_COUNT_S(size, set) : 0;
        CPU_FREE(set);
        if (got == 0) {
            return count > 0 ? static_cast<std::size_t>(count) : 1;
        }
        if (errno != EINVAL) {
            break;
        }
    }
    return 1;
}

} // namespace veltrim::platform
