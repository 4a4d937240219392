#include "platform/Running.h"

#include "platform/windows/WinApi.h"

namespace veltrim::platform {

void MarkProgramRunning() noexcept
{
    // The handle is never closed: the system closes it with the process, and the mutex goes with
    // the last copy of the program. Nobody waits on it, so it is not owned. A mark that cannot be
    // made leaves the program running without it.
    static const HANDLE mark = ::CreateMutexW(nullptr, FALSE, kRunningMarkName);
    (void)mark;
}

} // namespace veltrim::platform
