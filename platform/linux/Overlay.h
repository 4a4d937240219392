// Files on an overlay: a file whose content also lies in a lower layer, which an overwrite cannot
// reach, and the upper layer, which is the only one ever written.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace veltrim::platform {

// An overlay's file system type, as statfs(2) reports it.
inline constexpr std::uint32_t kOverlayType = 0x794c7630;

// Throws Error::cannotOpen(path, kInLowerLayer, kCopiedUp or kLayersUnknown) when the file `name` of
// the folder held by `folder` is on an overlay and may have content in its lower layers; does nothing
// elsewhere.
void RefuseOverlayLowerLayer(int folder, const std::string& name, const std::string& path);

// The folder of the upper layer of the overlay that the folder held by `folder` is on; nothing when
// it is on none, the overlay has no upper layer, or its mount cannot be found.
std::optional<std::string> UpperLayerOf(int folder);

} // namespace veltrim::platform
