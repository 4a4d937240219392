#include "shell/MenuEntry.h"
#include "shell/linux/FileManagerActions.h"

#include "platform/Error.h"
#include "platform/Paths.h"
#include "shell/linux/DesktopEntry.h"
#include "shell/linux/DesktopFiles.h"
#include "shell/linux/ProgramIcon.h"
#include "startup/Startup.h"

#include <cctype>

#include <QDir>
#include <QFileInfo>
#include <QProcessEnvironment>

namespace veltrim::shell {

namespace {

struct MenuFiles {
    QString dolphin;
    QString nautilus;
    QString caja;
    QString nemo;
    QString fileManagerAction;
    QString thunar;
};

MenuFiles menuFiles(const std::string& caption)
{
    const QString data = DataHome();
    // A file name cannot hold "/": the scripts, named after the caption, use "∕" instead.
    const QString scriptName = QString::fromStdString(caption).replace(u'/', QChar(0x2215));
    return {data + QStringLiteral("/kio/servicemenus/veltrim.desktop"),
            data + QStringLiteral("/nautilus/scripts/") + scriptName,
            // Caja shows file-manager actions only with an extra package; its scripts always.
            ConfigHome() + QStringLiteral("/caja/scripts/") + scriptName,
            data + QStringLiteral("/nemo/actions/veltrim.nemo_action"),
            data + QStringLiteral("/file-manager/actions/veltrim.desktop"),
            ConfigHome() + QStringLiteral("/Thunar/uca.xml")};
}

QByteArray text(const std::string& s)
{
    return QByteArray::fromStdString(s);
}

// A desktop action's identifier holds only letters, digits and "-".
QByteArray actionId(const std::string& keyName)
{
    QByteArray id = text(keyName);
    for (char& c : id) {
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-') {
            c = '-';
        }
    }
    return id;
}

// Each file manager that has a condition on a program's presence gets one, so that the entry hides
// once the program is gone (as after the package's removal): Dolphin's TryExec, Nemo's Dependencies
// and the file-manager actions' TryExec.
QByteArray dolphinServiceMenu(const std::string& keyName, const std::string& caption, const std::string& exec,
                              const std::string& program)
{
    // clang-format off
    return "[Desktop Entry]\n"
           "Type=Service\n"
           "Name=" + text(EscapeDesktopString(caption)) + "\n"
           "TryExec=" + text(EscapeDesktopString(program)) + "\n"
           "MimeType=all/all;\n"
           "Actions=" + actionId(keyName) + ";\n"
           "X-KDE-Priority=TopLevel\n"
           "\n"
           "[Desktop Action " + actionId(keyName) + "]\n"
           "Name=" + text(EscapeDesktopString(caption)) + "\n"
           "Icon=" + QByteArray(startup::kApplicationId) + "\n"
           "Exec=" + text(EscapeDesktopString(exec)) + "\n";
    // clang-format on
}

// Nautilus and Caja run a script in the shown folder with every selected item, relative to that
// folder. All of them go to one run of the program, each made absolute, so that a selection gets one
// dialog.
QByteArray selectionScript(const std::string& program)
{
    // clang-format off
    return "#!/bin/sh\n"
           "[ $# -ge 1 ] || exit 0\n"
           "for item do\n"
           "    shift\n"
           "    case \"$item\" in /*) ;; *) item=\"$PWD/$item\" ;; esac\n"
           "    set -- \"$@\" \"$item\"\n"
           "done\n"
           "exec " + text(QuoteShellArgument(program)) + " \"$@\"\n";
    // clang-format on
}

// Nemo's %F is the selection's paths (its %f is the display name); the action shows for any number of
// selected items.
QByteArray nemoAction(const std::string& caption, const std::string& exec, const std::string& program)
{
    // clang-format off
    return "[Nemo Action]\n"
           "Name=" + text(EscapeDesktopString(caption)) + "\n"
           "Exec=" + text(EscapeDesktopString(exec)) + "\n"
           "Icon-Name=" + QByteArray(startup::kApplicationId) + "\n"
           "Selection=notnone\n"
           "Extensions=any;\n"
           "Dependencies=" + text(EscapeDesktopString(program)) + ";\n";
    // clang-format on
}

// The file-manager action format that PCManFM, PCManFM-Qt and caja-actions read. No Tooltip: libfm
// shows it as the label.
QByteArray fileManagerAction(const std::string& caption, const std::string& exec, const std::string& program)
{
    // clang-format off
    return "[Desktop Entry]\n"
           "Type=Action\n"
           "Name=" + text(EscapeDesktopString(caption)) + "\n"
           "Icon=" + QByteArray(startup::kApplicationId) + "\n"
           "Profiles=main;\n"
           "\n"
           "[X-Action-Profile main]\n"
           "MimeTypes=all/all;\n"
           "SelectionCount=>0\n"
           "TryExec=" + text(EscapeDesktopString(program)) + "\n"
           "Exec=" + text(EscapeDesktopString(exec)) + "\n";
    // clang-format on
}

// Marks our action in a uca.xml that adding created. Thunar drops comments when it saves the file
// from its editor, after which the file is the user's.
const QByteArray kCreatedMark = "\t<!-- this action created the file -->\n";

// Thunar runs the command through the shell after expanding its own % codes; it offers the action for
// several items only when the command takes a list (%F).
QByteArray thunarAction(const std::string& keyName, const std::string& caption, const std::string& program,
                        bool createdTheFile)
{
    QByteArray command = text(QuoteShellArgument(program));
    command.replace("%", "%%");
    const QByteArray name = text(EscapeXml(caption));
    // clang-format off
    return "<action>\n" + (createdTheFile ? kCreatedMark : QByteArray()) +
           "\t<icon>" + QByteArray(startup::kApplicationId) + "</icon>\n"
           "\t<name>" + name + "</name>\n"
           "\t<submenu></submenu>\n"
           "\t<unique-id>" + text(EscapeXml(keyName)) + "</unique-id>\n"
           "\t<command>" + text(EscapeXml(command.toStdString())) + " %F</command>\n"
           "\t<description>" + name + "</description>\n"
           "\t<range></range>\n"
           "\t<patterns>*</patterns>\n"
           "\t<directories/>\n"
           "\t<audio-files/>\n"
           "\t<image-files/>\n"
           "\t<other-files/>\n"
           "\t<text-files/>\n"
           "\t<video-files/>\n"
           "</action>\n";
    // clang-format on
}

// Without a uca.xml of the user's, Thunar reads the system's: start from that one.
QByteArray thunarActionsToStartFrom()
{
    QString dirs = QProcessEnvironment::systemEnvironment().value(QStringLiteral("XDG_CONFIG_DIRS"));
    if (dirs.isEmpty()) {
        dirs = QStringLiteral("/etc/xdg");
    }
    for (const QString& dir : dirs.split(u':', Qt::SkipEmptyParts)) {
        bool exists = false;
        const QByteArray system = ReadDesktopFile(dir + QStringLiteral("/Thunar/uca.xml"), &exists);
        if (exists) {
            return system;
        }
    }
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<actions>\n</actions>\n";
}

bool isBlank(const QByteArray& text)
{
    return text.trimmed().isEmpty();
}

// The span of our action in the file: from "<action>" to "</action>", widened to whole lines when
// the action has its lines to itself; empty when it is not there. Only a unique-id between an
// action's tags counts.
std::pair<qsizetype, qsizetype> findAction(const QByteArray& actions, const QByteArray& keyName)
{
    const QByteArray id = "<unique-id>" + QByteArray::fromStdString(EscapeXml(keyName.toStdString())) + "</unique-id>";
    for (qsizetype at = actions.indexOf(id); at >= 0; at = actions.indexOf(id, at + 1)) {
        const qsizetype open = actions.lastIndexOf("<action>", at);
        const qsizetype close = actions.indexOf("</action>", at);
        const qsizetype nextOpen = actions.indexOf("<action>", at);
        if (open < 0 || close < 0 || actions.lastIndexOf("</action>", at) > open
            || (nextOpen >= 0 && nextOpen < close)) {
            continue;
        }
        qsizetype start = open;
        qsizetype end = close + qsizetype(sizeof "</action>" - 1);
        const qsizetype lineStart = actions.lastIndexOf('\n', open) + 1;
        if (isBlank(actions.mid(lineStart, open - lineStart))) {
            start = lineStart;
            const qsizetype lineEnd = actions.indexOf('\n', end);
            const qsizetype next = lineEnd < 0 ? actions.size() : lineEnd + 1;
            if (isBlank(actions.mid(end, next - end))) {
                end = next;
            }
        }
        return {start, end};
    }
    return {0, 0};
}

bool createdTheFile(const QByteArray& actions, const QByteArray& keyName)
{
    const auto [start, end] = findAction(actions, keyName);
    return actions.mid(start, end - start).contains(kCreatedMark);
}

} // namespace

QByteArray AddThunarAction(const QByteArray& actions, const QByteArray& action, const QByteArray& keyName)
{
    QByteArray result = RemoveThunarAction(actions, keyName);
    const qsizetype close = result.lastIndexOf("</actions>");
    if (close < 0) {
        return result + "<actions>\n" + action + "</actions>\n";
    }
    const qsizetype lineStart = result.lastIndexOf('\n', close) + 1;
    // Before a closing tag on a line of its own, the action takes lines of its own; before one that
    // shares its line, it goes in just before the tag, without its final line end, so that removal
    // takes out exactly what was put in.
    if (isBlank(result.mid(lineStart, close - lineStart))) {
        result.insert(lineStart, action);
    } else {
        result.insert(close, action.endsWith('\n') ? action.chopped(1) : action);
    }
    return result;
}

QByteArray RemoveThunarAction(const QByteArray& actions, const QByteArray& keyName)
{
    const auto [start, end] = findAction(actions, keyName);
    QByteArray result = actions;
    result.remove(start, end - start);
    return result;
}

// An Exec line: the program quoted by the Desktop Entry rules, then the field code %F, which gives
// every selected item as an argument of its own to one run.
std::string BuildMenuCommand(std::string_view programPath)
{
    const std::string program = platform::DirectoryPart(programPath) + std::string(startup::kProgramFileName);
    return QuoteDesktopExecArgument(program) + " %F";
}

bool MenuEntryShowsIcon(const std::string& keyName)
{
    // The caption names only the scripts, and they show no icon.
    const MenuFiles files = menuFiles({});
    for (const QString& path : {files.dolphin, files.nemo, files.fileManagerAction}) {
        if (QFileInfo::exists(path)) {
            return true;
        }
    }
    const auto [start, end] = findAction(ReadDesktopFile(files.thunar), text(keyName));
    return end > start;
}

// Every file manager that reads per-user entries gets one: Dolphin (a service menu), Nautilus and Caja
// (a script each, which runs the program once with every selected item), Nemo (an action), PCManFM and Caja
// (a file-manager action) and Thunar (an action merged into its uca.xml, identified by `keyName`). A
// uca.xml that adding created goes with the removal.
void SetMenuEntry(const std::string& keyName, const std::string& caption, const std::string& command, bool add)
{
    const MenuFiles files = menuFiles(caption);
    const QByteArray key = text(keyName);

    if (!add) {
        for (const QString& path : {files.dolphin, files.nautilus, files.caja, files.nemo, files.fileManagerAction}) {
            RemoveDesktopFile(path);
        }
        bool exists = false;
        const QByteArray actions = ReadDesktopFile(files.thunar, &exists);
        const QByteArray edited = RemoveThunarAction(actions, key);
        // A file that adding created, still as it made it, goes: left behind, it would hide the
        // system's actions from Thunar for good.
        if (exists && createdTheFile(actions, key) && edited == thunarActionsToStartFrom()) {
            RemoveDesktopFile(files.thunar);
        } else if (exists && edited != actions) {
            WriteDesktopFile(files.thunar, edited);
        }
        FinishRemoval();
        return;
    }

    const auto arguments = SplitDesktopExec(command);
    const std::string program = arguments.empty() ? std::string() : arguments.front();
    RequireLaunchable(program);
    InstallProgramIcon();
    WriteDesktopFile(files.dolphin, dolphinServiceMenu(keyName, caption, command, program), true);
    WriteDesktopFile(files.nautilus, selectionScript(program), true);
    WriteDesktopFile(files.caja, selectionScript(program), true);
    WriteDesktopFile(files.nemo, nemoAction(caption, command, program));
    WriteDesktopFile(files.fileManagerAction, fileManagerAction(caption, command, program));
    bool exists = false;
    const QByteArray actions = ReadDesktopFile(files.thunar, &exists);
    const bool created = !exists || createdTheFile(actions, key);
    WriteDesktopFile(files.thunar, AddThunarAction(exists ? actions : thunarActionsToStartFrom(),
                                                   thunarAction(keyName, caption, program, created), key));
}

} // namespace veltrim::shell
