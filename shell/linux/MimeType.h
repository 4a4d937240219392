// How the XDG desktop knows the .ciphered type: a shared-mime-info package, the program's desktop
// entry and mimeapps.list.
#pragma once

#include <QByteArray>
#include <QString>

#include <string>

namespace veltrim::shell {

// The content type for files ending in "." + ext.
QString ContentTypeFor(const std::string& ext);

// The program's desktop entry, which the registration installs.
QString ApplicationEntryPath();

// The texts that the registration writes and the package installs: the shared-mime-info package
// that defines the type of *.<ext>, and the program's desktop entry opening such files, whose Exec
// value is `command` (a program and %F, before the string escapes) and whose TryExec names
// `program`. The package's type has its icons; the user's type after the integration's removal has
// none of its own (`withIcon` false).
QByteArray MimePackage(const std::string& ext, bool withIcon);
QByteArray ApplicationEntry(const std::string& command, const std::string& program, const std::string& ext);

} // namespace veltrim::shell
