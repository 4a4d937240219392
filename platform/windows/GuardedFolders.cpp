#include "platform/GuardedFolders.h"

#include "platform/Directory.h"
#include "platform/Paths.h"
#include "platform/windows/WideText.h"
#include "platform/windows/WinApi.h"

#include <knownfolders.h>
#include <shlobj.h>

#include <algorithm>
#include <cstdlib>
#include <cwchar>

namespace veltrim::platform {

namespace {

// The profile folder as the shell knows it and as the environment names it; they may differ.
std::vector<std::string> homeFolders()
{
    std::vector<std::string> homes;
    PWSTR profile = nullptr;
    if (SUCCEEDED(::SHGetKnownFolderPath(FOLDERID_Profile, 0, nullptr, &profile))) {
        homes.push_back(Narrow(profile));
    }
    ::CoTaskMemFree(profile);
    if (const wchar_t* home = ::_wgetenv(L"USERPROFILE"); home != nullptr && *home != L'\0') {
        homes.push_back(Narrow(home));
    }
    return homes;
}

void addOnce(std::vector<GuardedFolder>& guarded, const std::string& path, Guard guard, const std::string& home)
{
    int error = 0;
    const Directory folder = Directory::Open(path, error);
    const auto identity = folder.isOpen() ? folder.Identity() : std::nullopt;
    if (identity && std::none_of(guarded.begin(), guarded.end(), [&](const auto& g) {
            return g.identity.sameFile(*identity);
        })) {
        guarded.push_back({*identity, guard, home});
    }
}

} // namespace

std::vector<GuardedFolder> GuardedFoldersFor(const std::string& tree)
{
    std::vector<GuardedFolder> guarded;
    const std::wstring system = SystemPath(tree);
    std::wstring volume(system.size() + 2, L'\0');
    if (::GetVolumePathNameW(system.c_str(), volume.data(), static_cast<DWORD>(volume.size()))) {
        volume.resize(std::wcslen(volume.c_str()));
        addOnce(guarded, Narrow(volume), Guard::Root, {});
    }
    for (const std::string& home : homeFolders()) {
        std::string folder = ShownPath(home);
        addOnce(guarded, folder, Guard::Home, home);
        // Up to the root of its volume, which is its own folder part.
        for (std::string above = ExcludeTrailingSeparator(DirectoryPart(folder)); above != folder && !above.empty();
             above = ExcludeTrailingSeparator(DirectoryPart(folder))) {
            folder = above;
            addOnce(guarded, folder, Guard::HoldsHome, home);
        }
    }
    return guarded;
}

} // namespace veltrim::platform
