// Opening a file with the program the desktop associates with its type: a desktop service, which
// only the windows use (veltrim_desktop), so that veltrim-cli carries none of the desktop's libraries.
#pragma once

#include "platform/ProgramRun.h"

#include <string>

namespace veltrim::shell {

// The session bus address of no bus, which a process without a session bus may set for itself so that
// its libraries never start one; a program started on a file does not inherit it.
inline constexpr const char* kNoSessionBus = "disabled:";

// Starts the desktop's default program for the file's content type with the file as its argument
// and waits until the started process ends. A program that hands the file to an instance of itself
// that already runs ends the wait at once; one activated through the session bus leaves no process
// to wait for.
platform::ProgramRun RunAssociatedProgramAndWait(const std::string& path);

} // namespace veltrim::shell
