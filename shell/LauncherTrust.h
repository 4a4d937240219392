// The mark by which a desktop lets its user start a launcher file with a double click. Part of the
// desktop library (veltrim_desktop), which only the windows link; veltrim-cli sets the mark through
// the desktop's own tool instead (shell/linux/GioTool.h).
#pragma once

#include <string>

namespace veltrim::shell {

// Marks the launcher at `path` as trusted for the desktops that ask (GNOME's metadata::trusted,
// Xfce's checksum of the file). False where the desktop's metadata service is not reachable; a
// Windows shell link needs no mark.
bool MarkLauncherTrusted(const std::string& path);

} // namespace veltrim::shell
