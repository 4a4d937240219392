// What became of a file handed to another program: the outcome that the desktop's launcher reports
// and that an encrypted file opened with its program goes by.
#pragma once

#include <chrono>
#include <cstdint>

namespace veltrim::platform {

struct ProgramRun {
    bool started = false; // a program was started on the file
    bool waited = false; // and a process of its own was waited for until it ended
    std::uint32_t exitCode = 0;
    std::chrono::steady_clock::duration ran{}; // from the start to the end of the wait
};

} // namespace veltrim::platform
