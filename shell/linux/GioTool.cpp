#include "shell/linux/GioTool.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QStringList>

namespace veltrim::shell {

namespace {

bool setAttribute(const QString& gio, const QString& file, const QString& attribute, const QString& value)
{
    QProcess process;
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    process.start(gio, {QStringLiteral("set"), file, attribute, value});
    return process.waitForFinished(60000) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

} // namespace

ToolMark MarkLauncherTrustedWithGio(const std::string& path)
{
    const QString gio = QStandardPaths::findExecutable(QStringLiteral("gio"));
    if (gio.isEmpty()) {
        return ToolMark::NoTool;
    }
    // An absolute path, which gio can take neither for an option nor for a URI.
    const QString file = QFileInfo(QString::fromStdString(path)).absoluteFilePath();
    bool marked = setAttribute(gio, file, QStringLiteral("metadata::trusted"), QStringLiteral("true"));
    // Xfce trusts a launcher whose content still has the checksum recorded when it was trusted.
    QFile content(file);
    if (content.open(QIODevice::ReadOnly)) {
        const QByteArray checksum = QCryptographicHash::hash(content.readAll(), QCryptographicHash::Sha256).toHex();
        marked = setAttribute(gio, file, QStringLiteral("metadata::xfce-exe-checksum"), QString::fromLatin1(checksum))
                 && marked;
    }
    return marked ? ToolMark::Set : ToolMark::NotSet;
}

} // namespace veltrim::shell
