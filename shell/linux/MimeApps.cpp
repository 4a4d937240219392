#include "shell/linux/MimeApps.h"

#include "shell/linux/KeyFile.h"

#include <QList>

#include <algorithm>

namespace veltrim::shell {

namespace {

const QByteArray kDefaultGroup = "[Default Applications]";
const QByteArray kAddedGroup = "[Added Associations]";

// One line of mimeapps.list, with its line end.
struct Line {
    QByteArray text;
    QByteArray end;
};

QList<Line> splitLines(const QByteArray& text)
{
    QList<Line> lines;
    qsizetype at = 0;
    while (at < text.size()) {
        qsizetype next = text.indexOf('\n', at);
        const qsizetype end = next < 0 ? text.size() : next;
        QByteArray body = text.mid(at, end - at);
        QByteArray ending = next < 0 ? QByteArray() : QByteArray("\n");
        // CR LF ends a line; a CR at the very end of the file is text, after which a line may follow.
        if (next >= 0 && body.endsWith('\r')) {
            body.chop(1);
            ending.prepend('\r');
        }
        lines.append({body, ending});
        at = next < 0 ? text.size() : next + 1;
    }
    return lines;
}

QByteArray joinLines(const QList<Line>& lines)
{
    QByteArray text;
    for (const auto& line : lines) {
        text += line.text + line.end;
    }
    return text;
}

QByteArray groupName(const QByteArray& header)
{
    return header.mid(1, header.size() - 2);
}

bool isGroupHeader(const Line& line)
{
    return ReadKeyFileLine(line.text).kind == KeyFileLine::Kind::Group;
}

bool isHeaderOf(const Line& line, const QByteArray& header)
{
    const KeyFileLine read = ReadKeyFileLine(line.text);
    return read.kind == KeyFileLine::Kind::Group && read.name == groupName(header);
}

// The index of the line `type=...` in the group that counts, and of the group's first header (-1 when
// absent).
struct Found {
    qsizetype header = -1;
    qsizetype entry = -1;
};

Found find(const QList<Line>& lines, const QByteArray& header, const QByteArray& type)
{
    Found found;
    bool inGroup = false;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const KeyFileLine read = ReadKeyFileLine(lines[i].text);
        if (read.kind == KeyFileLine::Kind::Group) {
            inGroup = read.name == groupName(header);
            if (inGroup && found.header < 0) {
                found.header = i;
            }
        } else if (inGroup && read.kind == KeyFileLine::Kind::Entry && read.name == type) {
            // GLib reads the last of repeated keys, in groups of one name merged: so do we.
            found.entry = i;
        }
    }
    return found;
}

QList<QByteArray> idsOf(const QByteArray& line)
{
    return KeyFileListItems(line.mid(ReadKeyFileLine(line).value));
}

// Puts `id` first in the type's list in the group, at the start of the value that GLib reads, the rest
// of the line as it stands, so that removing it gives the line back; without a line for the type, a
// new one after the group's header, or in a new group.
void putFirst(QList<Line>& lines, const QByteArray& header, const QByteArray& type, const QByteArray& id)
{
    const Found found = find(lines, header, type);
    if (found.entry >= 0) {
        QByteArray& text = lines[found.entry].text;
        if (idsOf(text).value(0) != id) {
            text.insert(ReadKeyFileLine(text).value, id + ';');
        }
        return;
    }
    const QByteArray entry = type + '=' + id + (header == kAddedGroup ? ";" : "");
    if (found.header >= 0) {
        const QByteArray end = lines[found.header].end.isEmpty() ? QByteArray("\n") : lines[found.header].end;
        lines[found.header].end = end;
        lines.insert(found.header + 1, {entry, end});
        return;
    }
    if (!lines.isEmpty() && lines.last().end.isEmpty()) {
        lines.last().end = "\n";
    }
    lines.append({header, "\n"});
    lines.append({entry, "\n"});
}

// Removes `id` from the type's line of the group, and the line when nothing else is left in it.
void dropId(QList<Line>& lines, const QByteArray& header, const QByteArray& type, const QByteArray& id)
{
    const Found found = find(lines, header, type);
    if (found.entry < 0) {
        return;
    }
    QByteArray& text = lines[found.entry].text;
    QList<QByteArray> ids = idsOf(text);
    if (!ids.contains(id)) {
        return;
    }
    ids.removeAll(id);
    if (std::all_of(ids.begin(), ids.end(), [](const QByteArray& other) { return other.isEmpty(); })) {
        lines.removeAt(found.entry);
        return;
    }
    // Take our id out of the text itself, so that the rest of the line keeps its form; what follows a
    // NUL byte GLib never reads, and stays as it is.
    const KeyFileLine read = ReadKeyFileLine(text);
    QByteArray rest = text.mid(read.value, read.end - read.value);
    const qsizetype at = (";" + rest).indexOf(";" + id + ";");
    if (at >= 0) {
        rest.remove(at, id.size() + 1);
    } else if (rest.endsWith(";" + id) || rest == id) {
        rest.chop(rest == id ? id.size() : id.size() + 1);
    }
    text = text.left(read.value) + rest + text.mid(read.end);
}

} // namespace

bool HasGroup(const QByteArray& list, const QByteArray& header)
{
    const QList<Line> lines = splitLines(list);
    return std::any_of(lines.begin(), lines.end(), [&](const Line& line) { return isHeaderOf(line, header); });
}

QByteArray RemoveEmptyGroup(const QByteArray& list, const QByteArray& header)
{
    QList<Line> lines = splitLines(list);
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (!isHeaderOf(lines[i], header)) {
            continue;
        }
        qsizetype next = i + 1;
        while (next < lines.size() && IsBlankKeyFileLine(lines[next].text)) {
            ++next;
        }
        if (next == lines.size() || isGroupHeader(lines[next])) {
            lines.removeAt(i);
        }
        break;
    }
    return joinLines(lines);
}

std::optional<QByteArray> AddMimeAppsAssociation(const QByteArray& list, const QString& type, const QString& desktopId)
{
    if (!GlibReadsKeyFile(list)) {
        return std::nullopt;
    }
    QList<Line> lines = splitLines(list);
    const QByteArray key = type.toUtf8();
    const QByteArray id = desktopId.toUtf8();
    putFirst(lines, kDefaultGroup, key, id);
    putFirst(lines, kAddedGroup, key, id);
    const QByteArray added = joinLines(lines);
    // GLib itself has the last word on what the desktop will read.
    for (const QByteArray& header : {kDefaultGroup, kAddedGroup}) {
        const auto ids = GlibListOf(added, groupName(header).constData(), key);
        if (!ids || ids->value(0) != id) {
            return std::nullopt;
        }
    }
    return added;
}

QByteArray RemoveMimeAppsAssociation(const QByteArray& list, const QString& type, const QString& desktopId)
{
    if (!GlibReadsKeyFile(list)) {
        return list;
    }
    QList<Line> lines = splitLines(list);
    dropId(lines, kDefaultGroup, type.toUtf8(), desktopId.toUtf8());
    dropId(lines, kAddedGroup, type.toUtf8(), desktopId.toUtf8());
    return joinLines(lines);
}

} // namespace veltrim::shell
