#include "ui/SystemPicker.h"

#include "platform/windows/WinApi.h"

#include <QDir>
#include <QWidget>

#include <shobjidl.h>

namespace veltrim::ui {

namespace {

// The identity under which the dialog keeps its state for this program, so that the state can be
// cleared: {5b3c2f0e-8d41-4f6a-9e27-1c84d0a6b7e3}.
constexpr GUID kClientGuid = {0x5b3c2f0e, 0x8d41, 0x4f6a, {0x9e, 0x27, 0x1c, 0x84, 0xd0, 0xa6, 0xb7, 0xe3}};

// Owns one reference to a COM object.
template <typename Interface>
class Owned {
public:
    Owned() = default;
    ~Owned()
    {
        if (m_object != nullptr) {
            m_object->Release();
        }
    }
    Owned(const Owned&) = delete;
    Owned& operator=(const Owned&) = delete;

    Interface** put() { return &m_object; }
    Interface* operator->() const { return m_object; }
    Interface* get() const { return m_object; }

private:
    Interface* m_object = nullptr;
};

// COM for this thread while the dialog is shown: the toolkit has joined the thread to a
// single-threaded apartment already, which a second join only counts.
class ComApartment {
public:
    ComApartment()
        : m_joined(SUCCEEDED(::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE)))
    {
    }
    ~ComApartment()
    {
        if (m_joined) {
            ::CoUninitialize();
        }
    }
    ComApartment(const ComApartment&) = delete;
    ComApartment& operator=(const ComApartment&) = delete;

private:
    bool m_joined;
};

} // namespace

QString RunSystemPicker(QWidget* parent, Picked picked, const QString& startFolder)
{
    const ComApartment apartment;
    Owned<IFileOpenDialog> dialog;
    if (FAILED(::CoCreateInstance(CLSID_FileOpenDialog, nullptr, CLSCTX_INPROC_SERVER, IID_IFileOpenDialog,
                                  reinterpret_cast<void**>(dialog.put())))) {
        return {};
    }
    FILEOPENDIALOGOPTIONS options = 0;
    dialog->GetOptions(&options);
    options |= FOS_FORCEFILESYSTEM | FOS_PATHMUSTEXIST | FOS_FILEMUSTEXIST | FOS_NOCHANGEDIR | FOS_DONTADDTORECENT;
    if (picked == Picked::Folder) {
        options |= FOS_PICKFOLDERS;
    }
    dialog->SetOptions(options);
    dialog->SetClientGuid(kClientGuid);
    // The field's folder (or the documents) rather than whatever the dialog would remember.
    Owned<IShellItem> start;
    if (SUCCEEDED(::SHCreateItemFromParsingName(QDir::toNativeSeparators(startFolder).toStdWString().c_str(), nullptr,
                                                IID_IShellItem, reinterpret_cast<void**>(start.put())))) {
        dialog->SetFolder(start.get());
    }

    const HWND owner = parent != nullptr ? reinterpret_cast<HWND>(parent->window()->winId()) : nullptr;
    QString path;
    Owned<IShellItem> result;
    if (SUCCEEDED(dialog->Show(owner)) && SUCCEEDED(dialog->GetResult(result.put()))) {
        PWSTR name = nullptr;
        if (SUCCEEDED(result->GetDisplayName(SIGDN_FILESYSPATH, &name))) {
            path = QString::fromWCharArray(name);
            ::CoTaskMemFree(name);
        }
    }
    dialog->ClearClientData();
    return path;
}

} // namespace veltrim::ui
