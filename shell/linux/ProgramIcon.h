// The program's icon, named by the application id, in the user's icon theme folder; every desktop
// file that the integration writes names it.
#pragma once

namespace veltrim::shell {

// Installs the icon; each step that writes a file naming it calls this.
void InstallProgramIcon();
// Removes the icon once no file of the integration names it any more.
void RemoveProgramIconUnlessUsed();

} // namespace veltrim::shell
