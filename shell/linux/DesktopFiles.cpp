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

#include <filesystem>
#include <system_error>

namespace veltrim::shell {

namespace {

[[noreturn]] void fail(const char* verb, const QString& path, const QString& reason)
{
    throw Error(std::string("Cannot ") + verb + " file " + platform::QuotedName(path.toStdString()) + ". "
                + reason.toStdString());
}

} // namespace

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
    if (!QDir().mkpath(folder)) {
        fail("write", path,
             QString::fromStdString("Cannot create folder " + platform::QuotedName(folder.toStdString())));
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
    std::error_code ignored;
    std::filesystem::last_write_time(path.toStdString(), std::filesystem::file_time_type::clock::now(), ignored);
}

void RequireLaunchable(const std::string& program)
{
    if (IsLaunchablePath(program)) {
        return;
    }
    if (!program.empty() && !platform::IsUtf8(program)) {
        throw Error("Путь к программе " + platform::QuotedName(program)
                    + " записан не в UTF-8: с ним рабочий стол и файловые менеджеры не смогут её запустить. "
                      "Переместите программу в другую папку");
    }
    const auto at = program.find_first_of(kUnlaunchableCharacters);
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
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process.setStandardOutputFile(QProcess::nullDevice());
        process.start(executable, arguments);
        ran = process.waitForFinished(60000) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
        reason = process.errorString();
    }
    if (!ran && required) {
        throw Error(QStringLiteral("%1 %2 failed: %3").arg(program, arguments.join(u' '), reason).toStdString());
    }
    return ran;
}

} // namespace veltrim::shell
