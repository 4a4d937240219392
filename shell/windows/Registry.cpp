/*
 * Wraps the Win32 registry calls for keys below the current user's Software\Classes and holds at
 * most one key handle open between calls. OpenKey replaces that handle, WriteDefault and
 * ReadDefault work on it, and CloseKey or the destructor releases it; the methods that create or
 * delete take a path instead and leave it alone. Failure shows as false from OpenKey, as an Error
 * from writing, creating and deleting a tree, and as an empty string or nothing from ReadDefault
 * and DeleteKeyIfEmpty.
 */
#include "shell/windows/Registry.h"

#include "platform/Error.h"
#include "platform/QuotedName.h"
#include "platform/windows/WideText.h"

#include <shlobj.h>

namespace veltrim::shell {

namespace {

const std::wstring kClasses = L"Software\\Classes\\";
// Read and write together, because one handle serves ReadDefault, WriteDefault and the creation of
// keys below it.
constexpr REGSAM kAccess = KEY_READ | KEY_WRITE;

// Opens the key or creates it; the caller owns the handle. The registry call returns its status
// instead of setting the last error, so it is stored there for CreateKey to report.
HKEY createKey(HKEY parent, const std::wstring& path)
{
    HKEY key = nullptr;
    const LSTATUS status =
        ::RegCreateKeyExW(parent, path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, kAccess, nullptr, &key, nullptr);
    ::SetLastError(static_cast<DWORD>(status));
    return status == ERROR_SUCCESS ? key : nullptr;
}

} // namespace

bool ClassesRegistry::OpenKey(const std::string& path, bool belowCurrent)
{
    // Below no key there is nothing to open: the classes' own top level is not the place for it.
    HKEY opened = !belowCurrent          ? createKey(HKEY_CURRENT_USER, kClasses + platform::Widen(path))
                  : m_current != nullptr ? createKey(m_current, platform::Widen(path))
                                         : nullptr;
    // Closed only after the new key is open: with `belowCurrent` the old handle is the parent it
    // is opened from.
    CloseKey();
    m_current = opened;
    return opened != nullptr;
}

void ClassesRegistry::CloseKey()
{
    if (m_current != nullptr) {
        ::RegCloseKey(m_current);
        // Cleared so that a second call, or the destructor, does not close the handle again.
        m_current = nullptr;
    }
}

void ClassesRegistry::WriteDefault(const std::string& value)
{
    const std::wstring text = platform::Widen(value);
    // The size is in bytes and counts the terminating null: "ab" is stored as (2 + 1) * 2 = 6
    // bytes.
    const LSTATUS status =
        m_current == nullptr
            ? ERROR_INVALID_HANDLE
            : ::RegSetValueExW(m_current, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                               static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t)));
    if (status != ERROR_SUCCESS) {
        throw Error("Failed to set data for ''", static_cast<int>(status));
    }
}

std::string ClassesRegistry::ReadDefault() const
{
    if (m_current == nullptr) {
        return {};
    }
    DWORD bytes = 0;
    // Both string types are accepted, and a REG_EXPAND_SZ text comes back with its %names% as
    // stored.
    const DWORD flags = RRF_RT_REG_SZ | RRF_RT_REG_EXPAND_SZ | RRF_NOEXPAND;
    if (::RegGetValueW(m_current, nullptr, nullptr, flags, nullptr, nullptr, &bytes) != ERROR_SUCCESS) {
        return {};
    }
    // The first call gave only the size; one spare unit is added, so 6 bytes make a buffer of 4
    // units. A value that outgrows it between the calls fails the second one and reads as empty.
    std::wstring text(bytes / sizeof(wchar_t) + 1, L'\0');
    bytes = static_cast<DWORD>(text.size() * sizeof(wchar_t));
    if (::RegGetValueW(m_current, nullptr, nullptr, flags, nullptr, text.data(), &bytes) != ERROR_SUCCESS) {
        return {};
    }
    // Drops the terminator and the spare unit.
    text.resize(wcsnlen(text.c_str(), text.size()));
    return platform::Narrow(text);
}

void ClassesRegistry::CreateKey(const std::string& path)
{
    const HKEY key = createKey(HKEY_CURRENT_USER, kClasses + platform::Widen(path));
    if (key == nullptr) {
        throw Error("Failed to create key " + path, platform::LastError());
    }
    ::RegCloseKey(key);
}

void ClassesRegistry::DeleteKey(const std::string& path)
{
    const LSTATUS status = ::RegDeleteTreeW(HKEY_CURRENT_USER, (kClasses + platform::Widen(path)).c_str());
    if (status != ERROR_SUCCESS && !platform::IsNotFound(static_cast<int>(status))) {
        throw Error("Failed to delete key " + path + ". " + SystemErrorText(static_cast<int>(status)),
                    static_cast<int>(status));
    }
}

void ClassesRegistry::DeleteKeyIfEmpty(const std::string& path)
{
    const std::wstring fullPath = kClasses + platform::Widen(path);
    HKEY key = nullptr;
    if (::RegOpenKeyExW(HKEY_CURRENT_USER, fullPath.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) {
        return;
    }
    DWORD subkeys = 0;
    DWORD values = 0;
    const LSTATUS status = ::RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, &subkeys, nullptr, nullptr, &values,
                                              nullptr, nullptr, nullptr, nullptr);
    ::RegCloseKey(key);
    // RegDeleteKeyW refuses a key with subkeys but would take one that holds values, so both
    // counts are checked first.
    if (status == ERROR_SUCCESS && subkeys == 0 && values == 0) {
        ::RegDeleteKeyW(HKEY_CURRENT_USER, fullPath.c_str());
    }
}

void NotifyAssociationsChanged()
{
    ::SHChangeNotify(SHCNE_ASSOCCHANGED, SHCNF_IDLIST, nullptr, nullptr);
}

void RequirePlainProgramPath(const std::string& program)
{
    // Both signs are ASCII, so the one byte put in the message is a whole character even in UTF-8
    // text.
    const auto at = program.find_first_of("\"%");
    if (at != std::string::npos) {
        throw Error("Путь к программе " + platform::QuotedName(program) + " содержит символ «" + program.substr(at, 1)
                    + "»: с ним команда в реестре запускала бы не то. Переместите программу в другую папку");
    }
}

} // namespace veltrim::shell
