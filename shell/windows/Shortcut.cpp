#include "shell/Shortcut.h"

#include "platform/Error.h"
#include "platform/QuotedName.h"
#include "platform/windows/WideText.h"
#include "platform/windows/WinApi.h"
#include "startup/Startup.h"

#include <knownfolders.h>
#include <shlobj.h>

#include <algorithm>
#include <cstdint>
#include <optional>

namespace veltrim::shell {

namespace {

std::string resultText(HRESULT result)
{
    return SystemErrorText(static_cast<int>(result));
}

} // namespace

// The known folder follows a desktop that the user or the administrator moved elsewhere.
std::string DesktopFolder()
{
    wchar_t* folder = nullptr;
    const HRESULT result = ::SHGetKnownFolderPath(FOLDERID_Desktop, 0, nullptr, &folder);
    std::string path = SUCCEEDED(result) && folder != nullptr ? platform::Narrow(folder) : std::string();
    ::CoTaskMemFree(folder);
    if (path.empty()) {
        // Without it the link would land in the root folder of the current drive.
        throw Error("Не удалось узнать папку рабочего стола, ярлык не создан. " + resultText(result),
                    static_cast<int>(result));
    }
    return path;
}

std::string DesktopShortcutPath()
{
    return DesktopFolder() + "\\" + startup::kApplicationTitle + ".lnk";
}

namespace {

// The code page of the system's ANSI texts: this program's own is UTF-8 (its manifest), but a link is
// read by other programs, in the system's.
UINT systemCodePage()
{
    DWORD codePage = 0;
    const int read = ::GetLocaleInfoW(LOCALE_SYSTEM_DEFAULT, LOCALE_IDEFAULTANSICODEPAGE | LOCALE_RETURN_NUMBER,
                                      reinterpret_cast<LPWSTR>(&codePage), sizeof codePage / sizeof(wchar_t));
    return read > 0 && codePage != 0 ? codePage : CP_ACP;
}

// `text` in the code page; with `exactly`, only if every character has its own form there.
std::optional<std::string> inCodePage(const std::wstring& text, UINT codePage, bool exactly = true)
{
    if (text.empty()) {
        return std::string();
    }
    BOOL lossy = FALSE;
    const bool checked = exactly && codePage != CP_UTF8; // UTF-8 spells everything, and takes no such flags
    const DWORD flags = checked ? WC_NO_BEST_FIT_CHARS : 0;
    BOOL* const lossyFlag = checked ? &lossy : nullptr;
    const int size = ::WideCharToMultiByte(codePage, flags, text.data(), static_cast<int>(text.size()), nullptr, 0,
                                           nullptr, lossyFlag);
    std::string bytes(static_cast<std::size_t>(std::max(size, 0)), '\0');
    if (size <= 0
        || ::WideCharToMultiByte(codePage, flags, text.data(), static_cast<int>(text.size()), bytes.data(), size,
                                 nullptr, lossyFlag)
               != size
        || lossy) {
        return std::nullopt;
    }
    return bytes;
}

// The target as readers that take the ANSI path only find it: in the system's code page, or else by its
// short name, which has one; failing both, as near as the code page comes. Readers that take the
// UTF-16 path find it whatever this holds.
std::string ansiPath(const std::wstring& target, UINT codePage)
{
    if (auto exact = inCodePage(target, codePage)) {
        return *exact;
    }
    std::wstring shortPath(MAX_PATH, L'\0');
    const DWORD length = ::GetShortPathNameW(target.c_str(), shortPath.data(), MAX_PATH);
    if (length > 0 && length < MAX_PATH) {
        shortPath.resize(length);
        if (auto inShort = inCodePage(shortPath, codePage)) {
            return *inShort;
        }
    }
    return inCodePage(target, codePage, false).value_or(std::string());
}

void put32(std::string& out, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i) {
        out.push_back(static_cast<char>(value >> (8 * i) & 0xFF));
    }
}

void put16(std::string& out, std::uint16_t value)
{
    out.push_back(static_cast<char>(value & 0xFF));
    out.push_back(static_cast<char>(value >> 8));
}

void putWide(std::string& out, const std::wstring& text)
{
    for (const wchar_t c : text) {
        put16(out, static_cast<std::uint16_t>(c));
    }
}

// The link's location block: the target's drive, its path in the system's code page, and the same
// path in UTF-16 (a header of nine fields, as readers of the Unicode path expect).
std::string linkInfo(const std::wstring& target, UINT codePage)
{
    const std::wstring root = target.size() >= 3 && target[1] == L':' ? target.substr(0, 3) : std::wstring();
    DWORD serial = 0;
    if (!root.empty()) {
        ::GetVolumeInformationW(root.c_str(), nullptr, 0, &serial, nullptr, nullptr, nullptr, 0);
    }
    const UINT driveType = root.empty() ? DRIVE_FIXED : ::GetDriveTypeW(root.c_str());

    constexpr std::uint32_t kHeaderSize = 0x24;
    std::string volume;
    put32(volume, 0x11); // its size: four fields and an empty label
    put32(volume, driveType);
    put32(volume, serial);
    put32(volume, 0x10); // where the label begins
    volume.push_back('\0');
    const std::string ansi = ansiPath(target, codePage) + '\0';
    const std::uint32_t volumeAt = kHeaderSize;
    const std::uint32_t ansiAt = volumeAt + static_cast<std::uint32_t>(volume.size());
    const std::uint32_t suffixAt = ansiAt + static_cast<std::uint32_t>(ansi.size());
    const std::uint32_t unicodeAt = (suffixAt + 1 + 1) & ~std::uint32_t{1};
    const std::uint32_t unicodeSuffixAt = unicodeAt + static_cast<std::uint32_t>(2 * (target.size() + 1));
    const std::uint32_t size = unicodeSuffixAt + 2;

    std::string info;
    put32(info, size);
    put32(info, kHeaderSize);
    put32(info, 1); // a volume and a local base path
    put32(info, volumeAt);
    put32(info, ansiAt);
    put32(info, 0); // no network location
    put32(info, suffixAt);
    put32(info, unicodeAt);
    put32(info, unicodeSuffixAt);
    info += volume;
    info += ansi;
    info.push_back('\0'); // the common path suffix: none
    info.resize(unicodeAt, '\0');
    putWide(info, target);
    put16(info, 0);
    put16(info, 0); // the common path suffix: none
    return info;
}

} // namespace

std::string ShortcutBytes(const std::string& target, const std::string& workingDirectory,
                          const std::string& description, const std::string& arguments)
{
    constexpr std::uint32_t kHasLinkInfo = 0x2, kHasName = 0x4, kHasWorkingDir = 0x10, kHasArguments = 0x20,
                            kIsUnicode = 0x80;
    const std::wstring wideTarget = platform::Widen(target);
    std::uint32_t flags = kHasLinkInfo | kIsUnicode;
    flags |= description.empty() ? 0u : kHasName;
    flags |= workingDirectory.empty() ? 0u : kHasWorkingDir;
    flags |= arguments.empty() ? 0u : kHasArguments;

    WIN32_FILE_ATTRIBUTE_DATA attributes{};
    if (!::GetFileAttributesExW(platform::SystemPath(target).c_str(), GetFileExInfoStandard, &attributes)) {
        attributes = {};
        attributes.dwFileAttributes = FILE_ATTRIBUTE_NORMAL;
    }
    std::string link;
    put32(link, 0x4C); // the header's size
    static constexpr unsigned char kShellLinkClass[16] = {0x01, 0x14, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00,
                                                          0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46};
    link.append(reinterpret_cast<const char*>(kShellLinkClass), sizeof kShellLinkClass);
    put32(link, flags);
    put32(link, attributes.dwFileAttributes);
    for (const FILETIME& time : {attributes.ftCreationTime, attributes.ftLastAccessTime, attributes.ftLastWriteTime}) {
        put32(link, time.dwLowDateTime);
        put32(link, time.dwHighDateTime);
    }
    put32(link, attributes.nFileSizeLow);
    put32(link, 0); // the icon's index
    put32(link, SW_SHOWNORMAL);
    put16(link, 0); // no hot key
    link.append(10, '\0');
    link += linkInfo(wideTarget, systemCodePage());
    for (const std::string* text : {&description, &workingDirectory, &arguments}) {
        if (!text->empty()) {
            const std::wstring wide = platform::Widen(*text);
            put16(link, static_cast<std::uint16_t>(std::min<std::size_t>(wide.size(), 0xFFFF)));
            putWide(link, wide.substr(0, 0xFFFF));
        }
    }
    put32(link, 0); // no extra data
    return link;
}

// The link is written here rather than by the shell's link object: that one writes the link's ANSI
// paths in this process's code page, UTF-8, where programs of the system's code page look for another
// folder; and its item list would make readers depend on them.
void CreateShortcut(const std::string& target, const std::string& linkFile, const std::string& workingDirectory,
                    const std::string& description, const std::string& arguments)
{
    const std::string bytes = ShortcutBytes(target, workingDirectory, description, arguments);
    const HANDLE file = ::CreateFileW(platform::SystemPath(linkFile).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        throw Error::cannotCreate(linkFile, platform::LastError());
    }
    DWORD written = 0;
    const bool complete =
        ::WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) && written == bytes.size();
    const int reason = complete ? 0 : platform::LastError();
    const bool closed = ::CloseHandle(file) != 0;
    // A link that was not written whole is not left, nor reported as made.
    if (!complete || !closed) {
        ::DeleteFileW(platform::SystemPath(linkFile).c_str());
        throw Error::cannotWrite(linkFile, reason != 0 ? reason : platform::LastError());
    }
}

void RemoveShortcut(const std::string& linkFile)
{
    if (::DeleteFileW(platform::SystemPath(linkFile).c_str())) {
        return;
    }
    const int error = platform::LastError();
    if (!platform::IsNotFound(error)) {
        throw Error("Cannot remove file " + platform::QuotedName(linkFile) + ". " + SystemErrorText(error), error);
    }
}

} // namespace veltrim::shell
