// The per-user classes of the registry (HKEY_CURRENT_USER\Software\Classes), which Windows merges
// into HKEY_CLASSES_ROOT: writing there needs no administrator. The integration works one current
// key at a time, and a key that cannot be opened leaves none, so the write that follows it fails.
#pragma once

#include "platform/windows/WinApi.h"

#include <string>

namespace veltrim::shell {

class ClassesRegistry {
public:
    ClassesRegistry() = default;
    ~ClassesRegistry() { CloseKey(); }
    ClassesRegistry(const ClassesRegistry&) = delete;
    ClassesRegistry& operator=(const ClassesRegistry&) = delete;

    // Opens `path`, creating the missing keys on the way, below the classes or, with `belowCurrent`,
    // below the current key; it becomes the current key. False when it cannot be had (or there is no
    // current key to go below): no current key then.
    bool OpenKey(const std::string& path, bool belowCurrent = false);
    void CloseKey();

    // Replaces the current key's default value. Throws Error "Failed to set data for ''" when there
    // is no current key or the value cannot be written.
    void WriteDefault(const std::string& value);
    // The current key's default text, empty when it has none.
    std::string ReadDefault() const;

    // Creates `path` below the classes without opening it. Throws Error "Failed to create key <path>".
    void CreateKey(const std::string& path);

    // Deletes `path` below the classes with everything below it; one that does not exist is already
    // gone. Throws Error "Failed to delete key <path>. <reason>" when any of it stays, and then what
    // could go is gone.
    void DeleteKey(const std::string& path);

    // Deletes `path` below the classes when it holds neither a subkey nor a value: the keys that
    // the integration's own needed on their way ("*\shell"), once they are left empty. Such a key
    // changes nothing the system does, so one that cannot go is left quietly.
    void DeleteKeyIfEmpty(const std::string& path);

private:
    HKEY m_current = nullptr;
};

// Tells the shell that the file associations changed, so that Explorer shows the new icons and
// commands without a new sign-in.
void NotifyAssociationsChanged();

// Refuses a program path that would change the command it is written into: a double quote ends the
// quoted path early, and "%" is the shell's placeholder sign. Throws Error.
void RequirePlainProgramPath(const std::string& program);

} // namespace veltrim::shell
