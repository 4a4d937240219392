// Where a file to be wiped lives (see WipeReach.h): the Windows side of OpenFileForWipe.
#pragma once

#include "platform/WipeReach.h"
#include "platform/windows/WinApi.h"

namespace veltrim::platform {

// Where an overwrite of the open file `file` lands, as its volume and the volume's device tell.
WipeReach ReachOfOverwrite(HANDLE file);

} // namespace veltrim::platform
