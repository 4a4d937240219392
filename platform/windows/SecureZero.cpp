/*
 * Wipes memory with a call the optimizer may not drop, unlike a plain memset.
 */
#include "platform/SecureZero.h"

#include "platform/windows/WinApi.h"

namespace veltrim::platform {

void SecureZero(void* data, std::size_t size) noexcept
{
    if (data != nullptr && size != 0) {
        ::SecureZeroMemory(data, size);
    }
}

} // namespace veltrim::platform
