// Opening a file with the program the desktop associates with its type.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

namespace veltrim::platform {

// What became of a file handed to its associated program.
struct ProgramRun {
    bool started = false; // a program was started on the file
    bool waited = false; // and a process of its own was waited for until it ended
    std::uint32_t exitCode = 0;
    std::chrono::steady_clock::duration ran{}; // from the start to the end of the wait
};

// The session bus address of no bus, which a process without a session bus may set for itself so that
// its libraries never start one; a program started on a file does not inherit it.
inline constexpr const char* kNoSessionBus = "disabled:";

// Starts the desktop's default program for the file's content type with the file as its argument
// and waits until the started process ends. A program that hands the file to an instance of itself
// that already runs ends the wait at once; one activated through the session bus leaves no process
// to wait for.
ProgramRun RunAssociatedProgramAndWait(const std::string& path);

// Whether another process has the file open, as far as the system tells: the file may still be in
// use, and its content may change.
bool IsFileOpenElsewhere(const std::string& path);

} // namespace veltrim::platform
