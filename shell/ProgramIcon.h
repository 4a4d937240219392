// The program's icon "veltrim" in the user's icon theme folder, named by every desktop file that the
// integration writes.
#pragma once

namespace veltrim::shell {

// Installs the icon; each step that writes a file naming it calls this.
void InstallProgramIcon();
// Removes the icon once no file of the integration names it any more.
void RemoveProgramIconUnlessUsed();

} // namespace veltrim::shell
