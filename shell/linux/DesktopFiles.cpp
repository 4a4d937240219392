/*
 * Writes, reads and removes the desktop integration's files and keeps a record of what was newly
 * created, so that removal can spare what was there before. WriteDesktopFile notes the folders it
 * has to make; callers note shared files and group headers themselves through NoteCreated. The
 * record is the one shared state: it is read from disk and rewritten whole for a change, with no
 * copy held in memory between calls. RemoveCreatedFolders belongs at the end of a removal, once
 * the files inside the folders are gone. Failures to write, read or remove a file end in an Error.
 */
#include "shell/linux/DesktopFiles.h"

#include "platform/Error.h"
#include "platform/QuotedName.h"
#include "platform/Utf8.h"
#include "shell/linux/DesktopEntry.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSaveFile>
#include <QStandardPaths>

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace veltrim::shell {

namespace {

[[noreturn]] void fail(const char* verb, const QString& path, const QString& reason)
{
    throw Error(std::string("Cannot ") + verb + " file " + platform::QuotedName(path.toStdString()) + ". "
                + reason.toStdString());
}

// One entry of the record: its kind, the path and a group header, each percent-encoded, so that any
// byte of a path fits on the line.
struct Entry {
    // Equality covers all three fields, so a group entry is found again only with the same header
    // text it was noted with.
    Created kind;
    QString path;
    QByteArray group;
    bool operator==(const Entry&) const = default;
};

// These words are the record's file format: readRecord matches them, so changing one makes entries
// already on disk unreadable.
const char* kindName(Created kind)
{
    switch (kind) {
    case Created::Folder: return "folder";
    case Created::File: return "file";
    case Created::Group: return "group";
    }
    return "";
}

QList<Entry> readRecord()
{
    QList<Entry> entries;
    for (const QByteArray& line : ReadDesktopFile(CreatedRecordPath()).split('\n')) {
        const QList<QByteArray> fields = line.split(' ');
        // Skips the empty piece after the last line feed, and the single empty piece that a
        // missing record gives. A line of unknown kind is passed over below too, and is lost at
        // the next rewrite.
        if (fields.size() < 2) {
            continue;
        }
        for (const Created kind : {Created::Folder, Created::File, Created::Group}) {
            if (fields[0] == kindName(kind)) {
                entries.append({kind, QString::fromUtf8(QByteArray::fromPercentEncoding(fields[1])),
                                fields.size() > 2 ? QByteArray::fromPercentEncoding(fields[2]) : QByteArray()});
            }
        }
    }
    return entries;
}

// The missing folders from the first existing one down to `folder`, outermost first.
QStringList missingFolders(const QString& folder)
{
    QStringList missing;
    // Climbs until something exists. With only /home/u there, /home/u/.local/share gives
    // /home/u/.local, then /home/u/.local/share. It has to run before the folders are made, since
    // afterwards nothing is missing.
    for (QString at = QDir::cleanPath(folder); !QFileInfo::exists(at); at = QFileInfo(at).path()) {
        missing.prepend(at);
        // A path that is its own parent, such as the root, would keep the loop going for ever.
        if (QFileInfo(at).path() == at) {
            break;
        }
    }
    return missing;
}

void makeFolders(const QString& folder, const QString& forFile)
{
    // mkpath also succeeds when the folder is already there, so callers need not check first.
    if (!QDir().mkpath(folder)) {
        fail("write", forFile,
             QString::fromStdString("Cannot create folder " + platform::QuotedName(folder.toStdString())));
    }
}

// Writes the record, or removes it when it holds nothing; folders made for it are noted in it too.
void writeRecord(QList<Entry> entries)
{
    const QString path = CreatedRecordPath();
    if (entries.isEmpty()) {
        RemoveDesktopFile(path);
        return;
    }
    const QString folder = QFileInfo(path).absolutePath();
    for (const QString& made : missingFolders(folder)) {
        // Appended directly: NoteCreated would call back into this function.
        entries.append({Created::Folder, made, {}});
    }
    makeFolders(folder, path);
    QByteArray text;
    for (const Entry& entry : entries) {
        // A blank in a path becomes %20, so the blanks left on the line are the field separators
        // and a line feed cannot split an entry. Slashes stay readable.
        text += QByteArray(kindName(entry.kind)) + ' ' + entry.path.toUtf8().toPercentEncoding("/");
        if (entry.kind == Created::Group) {
            text += ' ' + entry.group.toPercentEncoding("[]");
        }
        text += '\n';
    }
    // The text goes to a temporary file that replaces the record at commit, so a failed write
    // leaves the old record whole.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size() || !file.commit()) {
        fail("write", path, file.errorString());
    }
}

} // namespace

QString CreatedRecordPath()
{
    return DataHome() + QStringLiteral("/veltrim/created");
}

void NoteCreated(Created kind, const QString& path, const QByteArray& group)
{
    QList<Entry> entries = readRecord();
    // The path is cleaned here as in WasCreated and ForgetCreated, so that `/a/b/` and `/a/b` are
    // the same entry.
    const Entry entry{kind, QDir::cleanPath(path), group};
    if (!entries.contains(entry)) {
        entries.append(entry);
        writeRecord(entries);
    }
}

bool WasCreated(Created kind, const QString& path, const QByteArray& group)
{
    return readRecord().contains(Entry{kind, QDir::cleanPath(path), group});
}

void ForgetCreated(Created kind, const QString& path, const QByteArray& group)
{
    QList<Entry> entries = readRecord();
    // The record is rewritten only if something was taken out; when that was the last entry,
    // writeRecord deletes the file.
    if (entries.removeAll(Entry{kind, QDir::cleanPath(path), group}) > 0) {
        writeRecord(entries);
    }
}

void RemoveCreatedFolders(bool forgetTheRest)
{
    // The entries must be in memory before the record is deleted below; what remains of them is
    // written back at the end.
    QList<Entry> entries = readRecord();
    // The record's own folder is among those that may go.
    RemoveDesktopFile(CreatedRecordPath());
    QList<Entry> folders;
    QList<Entry> kept;
    for (const Entry& entry : entries) {
        (entry.kind == Created::Folder ? folders : kept).append(entry);
    }
    // Deepest first: a folder's own folders go before it.
    std::sort(folders.begin(), folders.end(),
              [](const Entry& a, const Entry& b) { return a.path.size() > b.path.size(); });
    for (const Entry& folder : folders) {
        const QFileInfo info(folder.path);
        // A folder already gone, or replaced by a link, is dropped from the record and left alone.
        if (!info.exists() || info.isSymLink()) {
            continue;
        }
        // rmdir refuses a folder that still holds something. Its entry is kept so that a later
        // removal can try again.
        if (!QDir().rmdir(folder.path)) {
            kept.append(folder);
        }
    }
    // An empty list makes writeRecord remove the record, which is no error although it is already
    // gone. A list with entries makes the record's folder anew if it was just removed, and notes
    // it again.
    writeRecord(forgetTheRest ? QList<Entry>() : kept);
}

QString DataHome()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
}

QString ConfigHome()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
}

void WriteDesktopFile(const QString& path, const QByteArray& content, bool executable)
{
    const QString folder = QFileInfo(path).absolutePath();
    // Taken before makeFolders, and noted only after it has succeeded, so that the record does not
    // claim folders that were never made. writeRecord saves its file by itself, because calling
    // this function would lead back to it through NoteCreated.
    const QStringList made = missingFolders(folder);
    makeFolders(folder, path);
    for (const QString& created : made) {
        NoteCreated(Created::Folder, created);
    }
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size() || !file.commit()) {
        fail("write", path, file.errorString());
    }
    // A replaced file keeps its permissions; launchers and scripts must be executable (0755).
    const auto launchable = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup | QFile::ExeGroup
                            | QFile::ReadOther | QFile::ExeOther;
    if (executable && !QFile::setPermissions(path, launchable)) {
        fail("write", path, QStringLiteral("Cannot make it executable"));
    }
}

void RemoveDesktopFile(const QString& path)
{
    QFile file(path);
    // exists() follows links and reports a dangling one as absent; the link test lets it be
    // removed all the same. Removing a link leaves its target in place.
    if (!QFileInfo(path).isSymLink() && !file.exists()) {
        return;
    }
    if (!file.remove()) {
        fail("remove", path, file.errorString());
    }
}

QByteArray ReadDesktopFile(const QString& path, bool* exists)
{
    QFile file(path);
    if (exists != nullptr) {
        *exists = file.exists();
    }
    // A missing file and an empty one both give empty content; a caller that must tell them apart
    // passes `exists`.
    if (!file.exists()) {
        return {};
    }
    if (!file.open(QIODevice::ReadOnly)) {
        fail("read", path, file.errorString());
    }
    return file.readAll();
}

void TouchDesktopFolder(const QString& path)
{
    // Taking an error code selects the overload that reports a failure here instead of throwing.
    std::error_code ignored;
    std::filesystem::last_write_time(path.toStdString(), std::filesystem::file_time_type::clock::now(), ignored);
}

void RequireLaunchable(const std::string& program)
{
    if (IsLaunchablePath(program)) {
        return;
    }
    // Tested before the characters, so a path with both problems is reported for its encoding.
    if (!program.empty() && !platform::IsUtf8(program)) {
        throw Error("Путь к программе " + platform::QuotedName(program)
                    + " записан не в UTF-8: с ним рабочий стол и файловые менеджеры не смогут её запустить. "
                      "Переместите программу в другую папку");
    }
    const auto at = program.find_first_of(kUnlaunchableCharacters);
    // An empty path reaches this point with nothing found, and substr would throw for npos.
    std::string character = at == std::string::npos ? std::string() : program.substr(at, 1);
    // A line break or tab is named by its escape, so that the message stays on one line.
    if (!character.empty() && static_cast<unsigned char>(character[0]) < 0x20) {
        character = EscapeDesktopString(character);
    }
    throw Error("Путь к программе " + platform::QuotedName(program) + " содержит символ «" + character
                + "»: с ним рабочий стол и файловые менеджеры не смогут её запустить. Переместите программу в "
                  "другую папку");
}

QByteArray BundledIcon(const QString& name)
{
    // The ":/" prefix names a Qt resource built into the program, not a file on disk.
    QFile file(QStringLiteral(":/veltrim/") + name);
    file.open(QIODevice::ReadOnly);
    return file.readAll();
}

bool RunDesktopTool(const QString& program, const QStringList& arguments, bool required)
{
    const QString executable = QStandardPaths::findExecutable(program);
    bool ran = false;
    QString reason = QStringLiteral("not found");
    if (!executable.isEmpty()) {
        QProcess process;
        // The tool's error output goes to this program's own, while its normal output is
        // discarded.
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process.setStandardOutputFile(QProcess::nullDevice());
        process.start(executable, arguments);
        // Success takes all three: finished within 60 seconds, no crash, exit code 0. A tool that
        // could not be started fails the first test, and one still running is killed when
        // `process` goes out of scope.
        ran = process.waitForFinished(60000) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
        reason = process.errorString();
    }
    if (!ran && required) {
        throw Error(QStringLiteral("%1 %2 failed: %3").arg(program, arguments.join(u' '), reason).toStdString());
    }
    return ran;
}

} // namespace veltrim::shell
