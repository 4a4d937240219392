// Writing and removing the per-user files of the desktop integration.
#pragma once

#include <QString>
#include <QStringList>

#include <string>

namespace veltrim::shell {

// $XDG_DATA_HOME (default ~/.local/share) and $XDG_CONFIG_HOME (default ~/.config).
QString DataHome();
QString ConfigHome();

// Writes a whole file atomically, creating its folders (each one noted as created, see below); an
// executable one gets mode 0755. Throws Error when it cannot.
void WriteDesktopFile(const QString& path, const QByteArray& content, bool executable = false);

// What the integration created in the user's folders that others may share, so that its removal takes
// away exactly that and keeps what was there before: folders, files shared with other programs
// (mimeapps.list, the desktop database's cache) and group headers put into such a file. The record is
// a file of its own in the data folder; each entry is noted once.
enum class Created { Folder, File, Group };
void NoteCreated(Created kind, const QString& path, const QByteArray& group = {});
bool WasCreated(Created kind, const QString& path, const QByteArray& group = {});
void ForgetCreated(Created kind, const QString& path, const QByteArray& group = {});
QString CreatedRecordPath();
// Removes the noted folders that are empty now, deepest first. With `forgetTheRest` the record goes
// too: the folders still holding something belong to what else lives there.
void RemoveCreatedFolders(bool forgetTheRest);
// Removes a file; one that does not exist is no error. Throws Error when it cannot.
void RemoveDesktopFile(const QString& path);
// The file's content, or nothing when it does not exist; throws Error when it cannot be read.
QByteArray ReadDesktopFile(const QString& path, bool* exists = nullptr);

// A newer time on a folder, such as an icon theme's, tells the desktop to look at its files again.
// Failing to set it is no error.
void TouchDesktopFolder(const QString& path);

// Throws Error when no launcher could run a program at this path (see IsLaunchablePath).
void RequireLaunchable(const std::string& program);

// An icon that the program carries, as an SVG file's content.
QByteArray BundledIcon(const QString& name);

// Runs a desktop tool with arguments, no shell involved. Returns false when the tool is missing or
// fails; with `required` a failure is thrown as an Error.
bool RunDesktopTool(const QString& program, const QStringList& arguments, bool required);

} // namespace veltrim::shell
