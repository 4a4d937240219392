#include "shell/LauncherTrust.h"

namespace veltrim::shell {

// Explorer starts a shell link without asking.
bool MarkLauncherTrusted(const std::string& /*path*/)
{
    return true;
}

} // namespace veltrim::shell
