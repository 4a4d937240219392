#include "platform/windows/Reach.h"

#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <winioctl.h>

namespace veltrim::platform {

// No overlays here, so these are never given; they carry the bit that keeps them apart from the
// system's own error codes.
const int kInLowerLayer = 0x20000000 | 1;
const int kLayersUnknown = 0x20000000 | 2;
const int kCopiedUp = 0x20000000 | 3;

namespace {

// Older headers lack it: a volume that can share blocks between files (block cloning).
constexpr DWORD kSupportsBlockRefcounting = 0x08000000;

// The "\\?\" form, which the system gives, reaches any name: a reserved one ("CON"), one with a
// trailing dot, one beyond MAX_PATH. Some functions take only the plain form.
constexpr std::wstring_view kLongPrefix = L"\\\\?\\";
constexpr std::wstring_view kLongUncPrefix = L"\\\\?\\UNC\\";

std::wstring withoutLongPrefix(const std::wstring& path)
{
    if (path.starts_with(kLongUncPrefix)) {
        return L"\\" + path.substr(kLongUncPrefix.size() - 1);
    }
    if (path.starts_with(kLongPrefix)) {
        return path.substr(kLongPrefix.size());
    }
    return path;
}

std::wstring finalPathOf(HANDLE file)
{
    std::wstring path(MAX_PATH, L'\0');
    for (int attempt = 0; attempt < 2; ++attempt) {
        const DWORD length = ::GetFinalPathNameByHandleW(file, path.data(), static_cast<DWORD>(path.size()),
                                                         FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
        if (length == 0) {
            return {};
        }
        if (length < path.size()) {
            path.resize(length);
            return path;
        }
        path.assign(length, L'\0'); // the size needed, with its terminating null
    }
    return {};
}

// The root of the volume a file is on: "C:\", a mount point's folder, or a share, in the "\\?\" form
// where the system keeps it.
std::wstring volumePathOf(const std::wstring& path)
{
    // The plain form is a fallback for systems that take only it; its folder stands for the file,
    // which is never a mount point itself.
    const std::wstring plain = withoutLongPrefix(path);
    const std::size_t separator = plain.rfind(L'\\');
    const std::wstring folder = separator == std::wstring::npos ? plain : plain.substr(0, separator + 1);
    for (const std::wstring& asked : {path, folder}) {
        if (asked.empty()) {
            continue;
        }
        std::wstring volume(asked.size() + 2, L'\0');
        if (::GetVolumePathNameW(asked.c_str(), volume.data(), static_cast<DWORD>(volume.size()))) {
            volume.resize(volume.find(L'\0'));
            if (!volume.empty() && volume.back() != L'\\') {
                volume += L'\\';
            }
            return volume;
        }
    }
    return {};
}

// What the file system of an open file tells of itself.
struct FileSystem {
    DWORD serial = 0;
    bool relocates = false; // copy-on-write, or blocks shared between files: new data goes elsewhere
    bool known = false; // false when the system did not answer
};

FileSystem fileSystemOf(HANDLE file)
{
    wchar_t name[MAX_PATH + 1] = {};
    DWORD serial = 0;
    DWORD flags = 0;
    if (!::GetVolumeInformationByHandleW(file, nullptr, 0, &serial, nullptr, &flags, name, MAX_PATH + 1)) {
        return {};
    }
    const bool refs = ::CompareStringOrdinal(name, -1, L"ReFS", -1, TRUE) == CSTR_EQUAL;
    return {serial, refs || (flags & kSupportsBlockRefcounting) != 0, true};
}

// Whether the device under a volume reports no seek penalty, which is how Windows tells an SSD;
// nothing when it does not say (a volume over several disks, a driver without the query).
std::optional<bool> withoutSeekPenalty(const std::wstring& volume)
{
    std::wstring device;
    wchar_t name[MAX_PATH] = {};
    const std::wstring plain = withoutLongPrefix(volume);
    if (::GetVolumeNameForVolumeMountPointW(volume.c_str(), name, MAX_PATH)
        || ::GetVolumeNameForVolumeMountPointW(plain.c_str(), name, MAX_PATH)) {
        device = name; // "\\?\Volume{...}\"
    } else if (plain.size() == 3 && plain[1] == L':') {
        device = L"\\\\.\\" + plain;
    } else {
        return std::nullopt;
    }
    if (device.back() == L'\\') {
        device.pop_back(); // the volume itself, not its root folder
    }
    // No access is needed to query a device's properties, which any user may do.
    const HANDLE handle =
        ::CreateFileW(device.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        return std::nullopt;
    }
    STORAGE_PROPERTY_QUERY query{};
    query.PropertyId = StorageDeviceSeekPenaltyProperty;
    query.QueryType = PropertyStandardQuery;
    DEVICE_SEEK_PENALTY_DESCRIPTOR penalty{};
    DWORD returned = 0;
    const bool answered = ::DeviceIoControl(handle, IOCTL_STORAGE_QUERY_PROPERTY, &query, sizeof query, &penalty,
                                            sizeof penalty, &returned, nullptr)
                          && returned >= sizeof penalty;
    ::CloseHandle(handle);
    if (!answered) {
        return std::nullopt;
    }
    return !penalty.IncursSeekPenalty;
}

WipeReach reachOn(const std::wstring& volume, const FileSystem& fileSystem)
{
    const UINT type = ::GetDriveTypeW(volume.c_str());
    if (type == DRIVE_RAMDISK) {
        return WipeReach::Memory;
    }
    if (type == DRIVE_REMOTE) {
        return WipeReach::Remote;
    }
    if (fileSystem.relocates) {
        return WipeReach::Relocated;
    }
    if (type == DRIVE_REMOVABLE) {
        return WipeReach::Flash;
    }
    const std::optional<bool> solidState = withoutSeekPenalty(volume);
    if (solidState == true) {
        return WipeReach::Flash;
    }
    // "In place" only where the system answered every question; a guess would promise what nobody checked.
    return solidState && fileSystem.known && type == DRIVE_FIXED ? WipeReach::InPlace : WipeReach::Unknown;
}

} // namespace

WipeReach ReachOfOverwrite(HANDLE file)
{
    const std::wstring path = finalPathOf(file);
    if (path.starts_with(kLongUncPrefix)) {
        return WipeReach::Remote; // a share, also where a drive letter maps it
    }
    const FileSystem fileSystem = fileSystemOf(file);
    const std::wstring volume = volumePathOf(path);
    if (volume.empty()) {
        // Without the volume's path only the file system can be asked, and it cannot tell the device.
        return fileSystem.relocates ? WipeReach::Relocated : WipeReach::Unknown;
    }
    // Asking of the device opens it: each volume is asked once, and known by its serial number as
    // well as its path, since a drive letter may come to name other media while the program runs.
    // Wipes run on more than one thread.
    struct Known {
        std::wstring volume;
        DWORD serial;
        WipeReach reach;
    };
    static std::mutex mutex;
    static std::vector<Known> known;
    {
        const std::lock_guard lock(mutex);
        for (const Known& entry : known) {
            if (entry.serial == fileSystem.serial && entry.volume == volume) {
                return entry.reach;
            }
        }
    }
    const WipeReach reach = reachOn(volume, fileSystem);
    const std::lock_guard lock(mutex);
    known.push_back({volume, fileSystem.serial, reach});
    return reach;
}

} // namespace veltrim::platform
