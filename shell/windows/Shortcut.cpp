#include "shell/Shortcut.h"

#include "platform/Error.h"
#include "platform/QuotedName.h"
#include "platform/windows/WideText.h"
#include "platform/windows/WinApi.h"
#include "startup/Startup.h"

#include <knownfolders.h>
#include <objbase.h>
#include <objidl.h>
#include <shlobj.h>

namespace veltrim::shell {

namespace {

// COM for the calling thread for as long as the link is worked on; a thread that already has it
// keeps it as it is.
class ComScope {
public:
    ComScope()
        : m_started(SUCCEEDED(::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)))
    {
    }
    ~ComScope()
    {
        if (m_started) {
            ::CoUninitialize();
        }
    }
    ComScope(const ComScope&) = delete;
    ComScope& operator=(const ComScope&) = delete;

private:
    bool m_started;
};

template <typename Interface>
class ComPointer {
public:
    ComPointer() = default;
    ~ComPointer()
    {
        if (m_pointer != nullptr) {
            m_pointer->Release();
        }
    }
    ComPointer(const ComPointer&) = delete;
    ComPointer& operator=(const ComPointer&) = delete;
    Interface* operator->() const { return m_pointer; }
    void** out() { return reinterpret_cast<void**>(&m_pointer); }

private:
    Interface* m_pointer = nullptr;
};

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

// A shell link written by the shell's own link object.
void CreateShortcut(const std::string& target, const std::string& linkFile, const std::string& workingDirectory,
                    const std::string& description, const std::string& arguments)
{
    const ComScope com;
    ComPointer<IShellLinkW> link;
    ComPointer<IPersistFile> file;
    HRESULT result = ::CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER | CLSCTX_LOCAL_SERVER,
                                        IID_IShellLinkW, link.out());
    if (SUCCEEDED(result)) {
        result = link->QueryInterface(IID_IPersistFile, file.out());
    }
    if (FAILED(result)) {
        throw Error("Не удалось создать ярлык: " + resultText(result), static_cast<int>(result));
    }
    link->SetPath(platform::Widen(target).c_str());
    link->SetArguments(platform::Widen(arguments).c_str());
    link->SetDescription(platform::Widen(description).c_str());
    link->SetWorkingDirectory(platform::Widen(workingDirectory).c_str());
    // A link that was not written is not reported as made.
    result = file->Save(platform::Widen(linkFile).c_str(), FALSE);
    if (FAILED(result)) {
        throw Error::cannotCreate(linkFile, static_cast<int>(result));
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
