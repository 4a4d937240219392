// Paths given as symbolic links, which are never worked on.
#pragma once

#include "platform/Error.h"

#include <string>

namespace veltrim::files {

// The error text for a path given as a symbolic link, which is never worked on.
std::string LinkRefusedText(const std::string& path);

// Raises the link error instead of `failure` when `failure` came from opening `path` and `path` is a
// symbolic link (a file is opened without following one, which the system reports as platform::kIsLink).
void RefuseLink(const std::string& path, const Error& failure);

} // namespace veltrim::files
