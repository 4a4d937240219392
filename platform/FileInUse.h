// Whether a file is still in another program's hands.
#pragma once

#include <string>

namespace veltrim::platform {

// Whether another process has the file open, as far as the system tells: the file may still be in
// use, and its content may change.
bool IsFileOpenElsewhere(const std::string& path);

} // namespace veltrim::platform
