// The program's icon, named by the application id, in the user's icon theme folder; every desktop
// file that the integration writes names it.
#pragma once

namespace veltrim::shell {

// Installs the icon; each step that writes a file naming it calls this.
void InstallProgramIcon();
// Ends each removal: the icon goes once no file of the integration names it any more, then the
// folders that the integration created and that are empty now; once no part of the integration is
// left, the record of what it created goes too.
void FinishRemoval();

} // namespace veltrim::shell
