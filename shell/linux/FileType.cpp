#include "shell/FileType.h"
#include "shell/linux/MimeType.h"

#include "platform/Error.h"
#include "platform/QuotedName.h"
#include "shell/linux/DesktopEntry.h"
#include "shell/linux/DesktopFiles.h"
#include "shell/linux/MimeApps.h"
#include "shell/linux/ProgramIcon.h"
#include "startup/Startup.h"

#include <QFileInfo>
#include <optional>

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

// Per user: a shared-mime-info package for *.<ext> with its icon, the program's icons, the program's
// desktop entry (opening files: `exe` "%F", every file to one run), the program as the type's default application in
// mimeapps.list; then the desktop's caches are rebuilt.
void RegisterFileType(const std::string& ext, const std::string& exe)
{
    RequireLaunchable(exe);
    const QString type = ContentTypeFor(ext);
    const QString data = DataHome();
    const QString icons = data + QStringLiteral("/icons/hicolor");

    // mimeapps.list and its groups are shared with the user's other programs: what adding brings into
    // being is noted, so that removal takes it away again and keeps the rest. A list that the desktop
    // cannot read is left as it is, and nothing is written that would claim an association.
    const QString mimeapps = ConfigHome() + QStringLiteral("/mimeapps.list");
    bool listExists = false;
    const QByteArray list = RemoveMimeAppsAssociation(ReadDesktopFile(mimeapps, &listExists), type, kLegacyDesktopId);
    const std::optional<QByteArray> added = AddMimeAppsAssociation(list, type, kDesktopId);
    if (!added) {
        throw Error("Список программ по умолчанию " + platform::QuotedName(mimeapps.toStdString())
                    + " не читается рабочим столом; тип файлов не назначен.");
    }

    WriteDesktopFile(data + QStringLiteral("/mime/packages/veltrim.xml"), MimePackage(ext, true));
    WriteDesktopFile(icons + QStringLiteral("/scalable/mimetypes/") + iconName(type) + QStringLiteral(".svg"),
                     BundledIcon(QStringLiteral("application-x-veltrim-ciphered.svg")));
    InstallProgramIcon();
    WriteDesktopFile(ApplicationEntryPath(), ApplicationEntry(QuoteDesktopExecArgument(exe) + " %F", exe, ext));
    RemoveDesktopFile(legacyEntryPath());

    if (!listExists) {
        NoteCreated(Created::File, mimeapps);
    }
    for (const QByteArray& group : {kDefaultGroup, kAddedGroup}) {
        if (!HasGroup(list, group)) {
            NoteCreated(Created::Group, mimeapps, group);
        }
    }
    WriteDesktopFile(mimeapps, *added);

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
