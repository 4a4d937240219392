#include "platform/Workers.h"

#include "platform/windows/WinApi.h"

#include <bitset>

namespace veltrim::platform {

std::size_t UsableCores()
{
    // Within the process's processor group, which is where its threads run unless moved.
    DWORD_PTR process = 0;
    DWORD_PTR system = 0;
    if (::GetProcessAffinityMask(::GetCurrentProcess(), &process, &system) == 0 || process == 0) {
        return 1;
    }
    return std::bitset<sizeof(DWORD_PTR) * 8>(process).count();
}

} // namespace veltrim::platform
