#include "platform/Hardening.h"

#include "platform/windows/WinApi.h"

#include <cstdlib>
#include <initializer_list>

namespace veltrim::platform {

namespace {

// werapi.h of older headers lacks it: a crash report leaves the heap out of its dump.
constexpr DWORD kWerNoHeap = 1; // WER_FAULT_REPORTING_FLAG_NOHEAP

using WerSetFlagsFunction = HRESULT(WINAPI*)(DWORD);
using WerRegisterExcludedFunction = HRESULT(WINAPI*)(const void*, DWORD);
using WerUnregisterExcludedFunction = HRESULT(WINAPI*)(const void*);
using SetAbortBehaviorFunction = unsigned(__cdecl*)(unsigned, unsigned);

// A function of a module the process has already loaded, or nothing: not every version of the
// system (nor wine) has every one, and nothing is loaded to look for it.
template <typename Function>
Function loadedFunction(const char* name, const wchar_t* module, const wchar_t* otherModule = nullptr)
{
    for (const wchar_t* each : {module, otherModule}) {
        if (each == nullptr) {
            continue;
        }
        if (const HMODULE loaded = ::GetModuleHandleW(each)) {
            if (const FARPROC function = ::GetProcAddress(loaded, name)) {
                return reinterpret_cast<Function>(reinterpret_cast<void*>(function));
            }
        }
    }
    return nullptr;
}

WerRegisterExcludedFunction registerExcluded()
{
    static const auto function = loadedFunction<WerRegisterExcludedFunction>("WerRegisterExcludedMemoryBlock",
                                                                             L"kernel32.dll", L"kernelbase.dll");
    return function;
}

WerUnregisterExcludedFunction unregisterExcluded()
{
    static const auto function = loadedFunction<WerUnregisterExcludedFunction>("WerUnregisterExcludedMemoryBlock",
                                                                               L"kernel32.dll", L"kernelbase.dll");
    return function;
}

} // namespace

void HardenProcess()
{
    // A library asked for by name comes from the system folder or the program's own, never from
    // the current folder (a document's folder when Explorer opens one) nor from PATH. The empty DLL
    // directory also takes the current folder out of the search of the calls that name their own.
    ::SetDefaultDllDirectories(LOAD_LIBRARY_SEARCH_SYSTEM32 | LOAD_LIBRARY_SEARCH_APPLICATION_DIR);
    ::SetDllDirectoryW(L"");

    // A crash shows no dialog that would offer to send a report, and a report the system makes all
    // the same leaves the heap, where keys and plain text lie, out of its dump.
    ::SetErrorMode(::GetErrorMode() | SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX);
    if (const auto setFlags = loadedFunction<WerSetFlagsFunction>("WerSetFlags", L"kernel32.dll", L"kernelbase.dll")) {
        setFlags(kWerNoHeap);
    }
    // An abort neither reports a fault, which would make a dump, nor waits at a message box.
#ifdef _UCRT
    _set_abort_behavior(0, _WRITE_ABORT_MSG | _CALL_REPORTFAULT);
#else
    if (const auto setAbortBehavior = loadedFunction<SetAbortBehaviorFunction>("_set_abort_behavior", L"msvcrt.dll")) {
        setAbortBehavior(0, _WRITE_ABORT_MSG | _CALL_REPORTFAULT);
    }
#endif
}

std::size_t PageSize() noexcept
{
    SYSTEM_INFO system{};
    ::GetSystemInfo(&system);
    return system.dwPageSize;
}

void ProtectSecretPages(void* data, std::size_t size) noexcept
{
    // Refused beyond the working set's minimum: the pages stay usable, only swappable. The system
    // keeps a few hundred blocks out of dumps at most; the rest are left in.
    ::VirtualLock(data, size);
    if (const auto exclude = registerExcluded()) {
        exclude(data, static_cast<DWORD>(size));
    }
}

std::size_t LockableBytes() noexcept
{
    SIZE_T least = 0;
    SIZE_T most = 0;
    if (::GetProcessWorkingSetSize(::GetCurrentProcess(), &least, &most) == 0) {
        return 0;
    }
    return least;
}

void ReleaseSecretPages(void* data, std::size_t size) noexcept
{
    if (const auto include = unregisterExcluded()) {
        include(data);
    }
    ::VirtualUnlock(data, size);
}

} // namespace veltrim::platform
