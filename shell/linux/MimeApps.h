// Edits of mimeapps.list, the desktop's list of default programs, that keep every other line as it is.
#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace veltrim::shell {

// The list with the program put first in the type's default and added associations, ahead of the
// programs already named there; nothing where the desktop would not read that from the result (GLib
// cannot read the list, or the type's line in it).
std::optional<QByteArray> AddMimeAppsAssociation(const QByteArray& list, const QString& type, const QString& desktopId);
// The removal of exactly what adding put in; a list that GLib cannot read is given back as it is.
QByteArray RemoveMimeAppsAssociation(const QByteArray& list, const QString& type, const QString& desktopId);

// Whether a group of that header is in the list; the list without the first group of that header when
// nothing but blank lines is in it.
bool HasGroup(const QByteArray& list, const QByteArray& header);
QByteArray RemoveEmptyGroup(const QByteArray& list, const QByteArray& header);

} // namespace veltrim::shell
