// The descriptor behind an open file, for the Linux backend and for what only runs on Linux: the
// portable FileStream speaks of the system's handle alone.
#pragma once

#include "platform/FileStream.h"

namespace veltrim::platform {

inline int DescriptorOf(const FileStream& file) noexcept
{
    return static_cast<int>(file.native());
}

} // namespace veltrim::platform
