// Opening a file with the program the desktop associates with its type.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace veltrim::platform {

// Starts the desktop's default program for the file's content type with the file as its argument
// and waits until the started process ends. Returns its exit status, or nothing when there is no
// such program or it could not be started. A program that hands the file to an instance of itself
// that already runs ends the wait at once.
std::optional<std::uint32_t> RunAssociatedProgramAndWait(const std::string& path);

} // namespace veltrim::platform
