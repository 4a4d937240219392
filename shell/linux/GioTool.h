// The launcher's trust mark set through the desktop's own tool, `gio`, for a program that links no
// GIO (veltrim-cli): the same attributes as shell::MarkLauncherTrusted.
#pragma once

#include <string>

namespace veltrim::shell {

enum class ToolMark {
    Set,
    NotSet, // gio ran and failed: no metadata service, as where no desktop runs
    NoTool, // no gio program on the search path
};

// Runs `gio set` on the launcher at `path`, without a shell, once for each attribute. What gio
// prints is not passed on: a failed mark is no error.
ToolMark MarkLauncherTrustedWithGio(const std::string& path);

} // namespace veltrim::shell
