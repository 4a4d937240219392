#include "shell/FileType.h"
#include "shell/linux/MimeType.h"

#include "platform/Error.h"
#include "shell/linux/DesktopEntry.h"
#include "shell/linux/DesktopFiles.h"
#include "shell/linux/ProgramIcon.h"
#include "startup/Startup.h"

#include <QFileInfo>
#include <QList>

#include <algorithm>

namespace veltrim::shell {

namespace {

const QString kDesktopId = QString::fromLatin1(startup::kApplicationId) + QStringLiteral(".desktop");
// The name the entry had before it took the application id; registering and unregistering take
// that one away too.
const QString kLegacyDesktopId = QStringLiteral("veltrim.desktop");
const QByteArray kDefaultGroup = "[Default Applications]";
const QByteArray kAddedGroup = "[Added Associations]";

QString iconName(const QString& type)
{
    return QString(type).replace(u'/', u'-');
}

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

bool isGroupHeader(const QByteArray& line)
{
    return line.trimmed().startsWith('[');
}

// The index of the line `type=...` in `group` that counts, and of the group's first header (-1 when
// absent).
struct Found {
    qsizetype header = -1;
    qsizetype entry = -1;
};

Found find(const QList<Line>& lines, const QByteArray& group, const QByteArray& type)
{
    Found found;
    bool inGroup = false;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QByteArray& text = lines[i].text;
        if (isGroupHeader(text)) {
            inGroup = text.trimmed() == group;
            if (inGroup && found.header < 0) {
                found.header = i;
            }
        } else if (inGroup) {
            // GLib reads the last of repeated keys, in groups of one name merged: so do we.
            const qsizetype equals = text.indexOf('=');
            if (equals > 0 && text.left(equals).trimmed() == type) {
                found.entry = i;
            }
        }
    }
    return found;
}

QList<QByteArray> idsOf(const QByteArray& line)
{
    QList<QByteArray> ids;
    for (const auto& id : line.mid(line.indexOf('=') + 1).split(';')) {
        if (!id.trimmed().isEmpty()) {
            ids.append(id.trimmed());
        }
    }
    return ids;
}

// Puts `id` first in the type's list in the group, the rest of the line as it stands, so that
// removing it gives the line back; without a line for the type, a new one after the group's header,
// or in a new group.
void putFirst(QList<Line>& lines, const QByteArray& group, const QByteArray& type, const QByteArray& id)
{
    const Found found = find(lines, group, type);
    if (found.entry >= 0) {
        QByteArray& text = lines[found.entry].text;
        if (idsOf(text).value(0) != id) {
            text.insert(text.indexOf('=') + 1, id + ';');
        }
        return;
    }
    const QByteArray entry = type + '=' + id + (group == kAddedGroup ? ";" : "");
    if (found.header >= 0) {
        const QByteArray end = lines[found.header].end.isEmpty() ? QByteArray("\n") : lines[found.header].end;
        lines[found.header].end = end;
        lines.insert(found.header + 1, {entry, end});
        return;
    }
    if (!lines.isEmpty() && lines.last().end.isEmpty()) {
        lines.last().end = "\n";
    }
    lines.append({group, "\n"});
    lines.append({entry, "\n"});
}

// Removes `id` from the type's line of the group, and the line when nothing else is left in it.
void dropId(QList<Line>& lines, const QByteArray& group, const QByteArray& type, const QByteArray& id)
{
    const Found found = find(lines, group, type);
    if (found.entry < 0) {
        return;
    }
    QByteArray& text = lines[found.entry].text;
    QList<QByteArray> ids = idsOf(text);
    if (!ids.contains(id)) {
        return;
    }
    ids.removeAll(id);
    if (ids.isEmpty()) {
        lines.removeAt(found.entry);
        return;
    }
    // Take our id out of the text itself, so that the rest of the line keeps its form.
    const qsizetype values = text.indexOf('=') + 1;
    QByteArray rest = text.mid(values);
    const qsizetype at = (";" + rest).indexOf(";" + id + ";");
    if (at >= 0) {
        rest.remove(at, id.size() + 1);
    } else if (rest.endsWith(";" + id) || rest == id) {
        rest.chop(rest == id ? id.size() : id.size() + 1);
    }
    text = text.left(values) + rest;
}

QString legacyEntryPath()
{
    return DataHome() + QStringLiteral("/applications/") + kLegacyDesktopId;
}

} // namespace

QString ContentTypeFor(const std::string& ext)
{
    return QStringLiteral("application/x-veltrim-") + QString::fromStdString(ext);
}

QByteArray MimePackage(const std::string& ext, bool withIcon)
{
    const QString type = ContentTypeFor(ext);
    const QByteArray glob = EscapeXml("*." + ext).c_str();
    // GTK looks every name of a type's icon up in the user's theme before it goes on to hicolor, where
    // the program's icons are: with the usual generic icon as the last name, a theme that has that one
    // (Adwaita) shows a blank page. So the generic icon is the type's own icon too, which no theme but
    // hicolor has. Without them, the type takes the icons of another definition of it (the installed
    // package's) or, failing that, the desktop's generic ones.
    // clang-format off
    const QByteArray icons = withIcon
        ? "    <icon name=\"" + iconName(type).toUtf8() + "\"/>\n"
          "    <generic-icon name=\"" + iconName(type).toUtf8() + "\"/>\n"
        : QByteArray();
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<mime-info xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\">\n"
           "  <mime-type type=\"" + type.toUtf8() + "\">\n"
           "    <comment>Encrypted file</comment>\n"
           "    <comment xml:lang=\"ru\">Зашифрованный файл</comment>\n"
           "    <glob pattern=\"" + glob + "\"/>\n"
           + icons +
           "  </mime-type>\n"
           "</mime-info>\n";
    // clang-format on
}

QByteArray ApplicationEntry(const std::string& command, const std::string& program, const std::string& ext)
{
    // clang-format off
    return "[Desktop Entry]\n"
           "Type=Application\n"
           "Name=" + QByteArray(startup::kApplicationTitle) + "\n"
           "Name[en]=Veltrim\n"
           "GenericName=Шифрование файлов\n"
           "GenericName[en]=File Encryption\n"
           "Comment=" + QByteArray(startup::kProgramDescription) + "\n"
           "Comment[en]=Encrypts the user's files on this computer\n"
           "Keywords=шифрование;шифровать;расшифровать;пароль;уничтожение;удаление;стереть;безопасность;\n"
           "Keywords[en]=encryption;encrypt;decrypt;password;wipe;destroy;secure delete;security;\n"
           // Hidden once the program is gone, as after the package's removal.
           "TryExec=" + QByteArray::fromStdString(EscapeDesktopString(program)) + "\n"
           "Exec=" + QByteArray::fromStdString(EscapeDesktopString(command)) + "\n"
           "Icon=" + QByteArray(startup::kApplicationId) + "\n"
           "Terminal=false\n"
           // The windows' class on X11: the application name that the program gives itself.
           "StartupWMClass=veltrim\n"
           "MimeType=" + ContentTypeFor(ext).toUtf8() + ";\n"
           "Categories=Utility;Security;\n";
    // clang-format on
}

QByteArray RemoveEmptyGroup(const QByteArray& list, const QByteArray& header)
{
    QList<Line> lines = splitLines(list);
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (lines[i].text.trimmed() != header) {
            continue;
        }
        qsizetype next = i + 1;
        while (next < lines.size() && !isGroupHeader(lines[next].text) && lines[next].text.trimmed().isEmpty()) {
            ++next;
        }
        if (next == lines.size() || isGroupHeader(lines[next].text)) {
            lines.removeAt(i);
        }
        break;
    }
    return joinLines(lines);
}

bool HasGroup(const QByteArray& list, const QByteArray& header)
{
    const QList<Line> lines = splitLines(list);
    return std::any_of(lines.begin(), lines.end(), [&](const Line& line) { return line.text.trimmed() == header; });
}

QByteArray AddMimeAppsAssociation(const QByteArray& list, const QString& type, const QString& desktopId)
{
    QList<Line> lines = splitLines(list);
    const QByteArray key = type.toUtf8();
    const QByteArray id = desktopId.toUtf8();
    putFirst(lines, kDefaultGroup, key, id);
    putFirst(lines, kAddedGroup, key, id);
    return joinLines(lines);
}

QByteArray RemoveMimeAppsAssociation(const QByteArray& list, const QString& type, const QString& desktopId)
{
    QList<Line> lines = splitLines(list);
    dropId(lines, kDefaultGroup, type.toUtf8(), desktopId.toUtf8());
    dropId(lines, kAddedGroup, type.toUtf8(), desktopId.toUtf8());
    return joinLines(lines);
}

// Per user: a shared-mime-info package for *.<ext> with its icon, the program's icons, the program's
// desktop entry (opening one file: `exe` "%f"), the program as the type's default application in
// mimeapps.list; then the desktop's caches are rebuilt.
void RegisterFileType(const std::string& ext, const std::string& exe)
{
    RequireLaunchable(exe);
    const QString type = ContentTypeFor(ext);
    const QString data = DataHome();
    const QString icons = data + QStringLiteral("/icons/hicolor");

    WriteDesktopFile(data + QStringLiteral("/mime/packages/veltrim.xml"), MimePackage(ext, true));
    WriteDesktopFile(icons + QStringLiteral("/scalable/mimetypes/") + iconName(type) + QStringLiteral(".svg"),
                     BundledIcon(QStringLiteral("application-x-veltrim-ciphered.svg")));
    InstallProgramIcon();
    WriteDesktopFile(ApplicationEntryPath(), ApplicationEntry(QuoteDesktopExecArgument(exe) + " %f", exe, ext));
    RemoveDesktopFile(legacyEntryPath());

    // mimeapps.list and its groups are shared with the user's other programs: what adding brings into
    // being is noted, so that removal takes it away again and keeps the rest.
    const QString mimeapps = ConfigHome() + QStringLiteral("/mimeapps.list");
    bool listExists = false;
    const QByteArray list = RemoveMimeAppsAssociation(ReadDesktopFile(mimeapps, &listExists), type, kLegacyDesktopId);
    const QByteArray added = AddMimeAppsAssociation(list, type, kDesktopId);
    if (!listExists) {
        NoteCreated(Created::File, mimeapps);
    }
    for (const QByteArray& group : {kDefaultGroup, kAddedGroup}) {
        if (!HasGroup(list, group)) {
            NoteCreated(Created::Group, mimeapps, group);
        }
    }
    WriteDesktopFile(mimeapps, added);

    // The desktop's counterpart of a settings-change notice: its caches are rebuilt.
    RunDesktopTool(QStringLiteral("update-mime-database"), {data + QStringLiteral("/mime")}, true);
    const QString cache = data + QStringLiteral("/applications/mimeinfo.cache");
    if (!QFileInfo::exists(cache)) {
        NoteCreated(Created::File, cache);
    }
    RunDesktopTool(QStringLiteral("update-desktop-database"), {data + QStringLiteral("/applications")}, false);
    TouchDesktopFolder(icons);
}

QString ApplicationEntryPath()
{
    return DataHome() + QStringLiteral("/applications/") + kDesktopId;
}

void UnregisterFileType(const std::string& ext, const std::string& verb)
{
    (void)verb; // the one association written is the opening one
    const QString type = ContentTypeFor(ext);
    const QString data = DataHome();
    RemoveDesktopFile(data + QStringLiteral("/icons/hicolor/scalable/mimetypes/") + iconName(type)
                      + QStringLiteral(".svg"));
    RemoveDesktopFile(ApplicationEntryPath());
    RemoveDesktopFile(legacyEntryPath());

    // The type stays known, without the icon just removed.
    const QString package = data + QStringLiteral("/mime/packages/veltrim.xml");
    if (ReadDesktopFile(package) == MimePackage(ext, true)) {
        WriteDesktopFile(package, MimePackage(ext, false));
        RunDesktopTool(QStringLiteral("update-mime-database"), {data + QStringLiteral("/mime")}, false);
    }

    bool exists = false;
    const QString mimeapps = ConfigHome() + QStringLiteral("/mimeapps.list");
    const QByteArray list = ReadDesktopFile(mimeapps, &exists);
    if (exists) {
        QByteArray edited =
            RemoveMimeAppsAssociation(RemoveMimeAppsAssociation(list, type, kDesktopId), type, kLegacyDesktopId);
        for (const QByteArray& group : {kDefaultGroup, kAddedGroup}) {
            if (WasCreated(Created::Group, mimeapps, group)) {
                edited = RemoveEmptyGroup(edited, group);
                ForgetCreated(Created::Group, mimeapps, group);
            }
        }
        if (WasCreated(Created::File, mimeapps) && edited.trimmed().isEmpty()) {
            RemoveDesktopFile(mimeapps);
        } else if (edited != list) {
            WriteDesktopFile(mimeapps, edited);
        }
        ForgetCreated(Created::File, mimeapps);
    }
    const QString applications = data + QStringLiteral("/applications");
    RunDesktopTool(QStringLiteral("update-desktop-database"), {applications}, false);
    // A cache that registering brought into being goes: the folder is read as it was before, when the
    // desktop had no cache of it either.
    const QString cache = applications + QStringLiteral("/mimeinfo.cache");
    if (WasCreated(Created::File, cache)) {
        RemoveDesktopFile(cache);
        ForgetCreated(Created::File, cache);
    }
    TouchDesktopFolder(data + QStringLiteral("/icons/hicolor"));
    FinishRemoval();
}

} // namespace veltrim::shell
