#include "platform/NearFolders.h"

namespace veltrim::platform {

// The Windows backend opens every file by its whole path: a scope holds nothing.
struct NearFolders::Backend {};

NearFolders::NearFolders() noexcept = default;
NearFolders::~NearFolders() = default;

} // namespace veltrim::platform
