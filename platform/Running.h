// The mark that a running program leaves for its installer and uninstaller, which must neither
// replace nor remove the files of a program that runs: Windows keeps those files open and locked, so
// a copy of the program running would leave a mixed or half-removed installation behind.
#pragma once

namespace veltrim::platform {

// The mark's name, which dist/windows/veltrim.nsi looks for: a mutex in the user's session.
inline constexpr const wchar_t* kRunningMarkName = L"Local\\Veltrim.Running";

// Called once at start-up; the mark stays until the process ends, however it ends. Linux: nothing,
// since a package replaces the files of a running program without harm to it.
#ifdef _WIN32
void MarkProgramRunning() noexcept;
#else
inline void MarkProgramRunning() noexcept {}
#endif

} // namespace veltrim::platform
