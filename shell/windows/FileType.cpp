#include "shell/FileType.h"

#include "shell/windows/Registry.h"

namespace veltrim::shell {

// The class is the extension followed by "file"; its icon is the program's first, and opening a
// file starts the program with the file's path as its one parameter. The program's path is quoted:
// unquoted, a path with blanks lets the system try a program named by its first words.
void RegisterFileType(const std::string& ext, const std::string& exe)
{
    RequirePlainProgramPath(exe);
    const std::string className = ext + "file";
    ClassesRegistry registry;
    registry.OpenKey("." + ext);
    registry.WriteDefault(className);
    registry.CloseKey();
    registry.CreateKey(className);
    registry.OpenKey(className + "\\DefaultIcon");
    registry.WriteDefault(exe + ",0");
    registry.CloseKey();
    registry.OpenKey(className + "\\shell\\open\\command");
    registry.WriteDefault("\"" + exe + "\" \"%1\"");
    registry.CloseKey();

    NotifyAssociationsChanged();
    // Programs that cache icons read the change notice; one that does not answer is not waited for.
    static const wchar_t kChanged[] = L"HKEY_CLASSES_ROOT\\cipheredfile\\DefaultIcon";
    ::SendMessageTimeoutW(HWND_BROADCAST, WM_SETTINGCHANGE, 0, reinterpret_cast<LPARAM>(kChanged), SMTO_ABORTIFHUNG,
                          5000, nullptr);
}

// The extension's key, the class key and its "shell" key stay, so the extension keeps naming its
// class. A key that cannot be removed ends the removal with its error.
void UnregisterFileType(const std::string& ext, const std::string& verb)
{
    ClassesRegistry registry;
    registry.OpenKey("." + ext);
    const std::string className = registry.ReadDefault();
    registry.CloseKey();
    // Keys directly below the classes are not ours to touch.
    if (!className.empty()) {
        registry.DeleteKey(className + "\\DefaultIcon");
        registry.DeleteKey(className + "\\shell\\" + verb);
    }
    NotifyAssociationsChanged();
}

} // namespace veltrim::shell
