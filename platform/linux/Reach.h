// How far an overwrite reaches the content it replaces (see WipeReach.h), as the Linux file system and
// device under a file tell: the Linux side of OpenFileForWipe's verdict.
#pragma once

#include "platform/WipeReach.h"

#include <optional>
#include <string>

namespace veltrim::platform {

// Where an overwrite of the open file `fd`, of the folder `folder`, lands.
WipeReach ReachOfOverwrite(int fd, int folder);

// Whether the block device `major:minor` is flash as the sysfs tree under `sysfsRoot` describes it
// (not rotational, or removable media); nothing when that tree does not say.
std::optional<bool> BlockDeviceIsFlash(const std::string& sysfsRoot, unsigned major, unsigned minor);

} // namespace veltrim::platform
