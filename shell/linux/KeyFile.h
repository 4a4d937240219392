// How GLib's key-file reader, through which the desktop reads mimeapps.list, takes a file and each of
// its lines. An editor that reads a line otherwise than GLib does writes an association that the
// desktop does not see, so these follow GLib's own rules (gkeyfile.c), quirks included.
#pragma once

#include <QByteArray>
#include <QList>

#include <optional>

namespace veltrim::shell {

// One line of a key file, its line end taken off.
struct KeyFileLine {
    enum class Kind { Comment, Group, Entry, Unreadable };
    Kind kind = Kind::Unreadable;
    QByteArray name; // a group's name, or an entry's key
    qsizetype value = -1; // an entry's value: where it begins in the line (leading blanks skipped)
    qsizetype end = -1; // where GLib stops reading the line: at a NUL byte, or its end
};
KeyFileLine ReadKeyFileLine(const QByteArray& line);

// The items of a list value, as g_key_file_get_string_list splits it: at each ';' not escaped,
// escapes undone, empty items kept. GLib before 2.76 keeps an unknown escape as it stands, later
// versions refuse the whole value; this follows the earlier rule, and a caller that needs to know
// asks GLib itself.
QList<QByteArray> KeyFileListItems(const QByteArray& value);

// Whether the line consists of blanks only, as GLib counts them (g_ascii_isspace).
bool IsBlankKeyFileLine(const QByteArray& line);

// Whether GLib reads the text as a key file at all; a file it refuses is one the desktop ignores.
bool GlibReadsKeyFile(const QByteArray& text);

// The items that GLib itself reads for a key of a group: an empty list where the file has no such key,
// nothing where GLib cannot read the file or the key's value.
std::optional<QList<QByteArray>> GlibListOf(const QByteArray& text, const char* group, const QByteArray& key);

} // namespace veltrim::shell
