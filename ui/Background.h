#pragma once

#include <functional>

class QWidget;

namespace veltrim::ui {

// Runs long work (a file's encryption or wipe) on a worker thread while the windows keep painting.
// User input stays away from every window but `responsive` (the progress window, whose Cancel must
// work meanwhile) until the work is done, so no other handler can start. An exception of the work
// is raised again here.
void RunKeepingPainted(const std::function<void()>& work, QWidget* responsive = nullptr);

} // namespace veltrim::ui
