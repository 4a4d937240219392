#pragma once

#include <functional>

namespace veltrim::ui {

// Runs long work (a file's encryption or wipe) on a worker thread while the windows keep painting.
// User input stays queued until the work is done, so no other handler can start meanwhile. An
// exception of the work is raised again here.
void RunKeepingPainted(const std::function<void()>& work);

} // namespace veltrim::ui
