// Where a file to be wiped lives (see WipeReach.h): the Linux side of OpenFileForWipe.
#pragma once

#include "platform/WipeReach.h"

#include <optional>
#include <string>

namespace veltrim::platform {

// Throws Error::cannotOpen(path, kInLowerLayer, kCopiedUp or kLayersUnknown) when the file `name` of
// the folder held by `folder` is on an overlay and may have content in its lower layers; does nothing
// elsewhere.
void RefuseOverlayLowerLayer(int folder, const std::string& name, const std::string& path);

// Where an overwrite of the open file `fd`, of the folder `folder`, lands.
WipeReach ReachOfOverwrite(int fd, int folder);

// Whether the block device `major:minor` is flash as the sysfs tree under `sysfsRoot` describes it
// (not rotational, or removable media); nothing when that tree does not say.
std::optional<bool> BlockDeviceIsFlash(const std::string& sysfsRoot, unsigned major, unsigned minor);

} // namespace veltrim::platform
