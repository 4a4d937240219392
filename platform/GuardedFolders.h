// The folders that no destruction may take whole: the root of the file system, the user's home
// folder, and every folder that holds the home folder. Known by identity, since one folder has many
// names ("/", "//", "/.", "$HOME/", a link to it).
#pragma once

#include "platform/FileOpen.h"

#include <string>
#include <vector>

namespace veltrim::platform {

enum class Guard { Root, Home, HoldsHome };

struct GuardedFolder {
    FileIdentity identity;
    Guard guard;
    std::string home; // the home folder that makes it guarded; empty for the root
};

// The folders guarded while the tree at `tree` is destroyed: the root of the file system that holds
// it (on Windows, the root of its volume), and the home folders that the user's account and the
// environment ($HOME; %USERPROFILE%) name, each with the folders above it. The root comes first.
std::vector<GuardedFolder> GuardedFoldersFor(const std::string& tree);

} // namespace veltrim::platform
