#include "ui/Toolkit.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QLibraryInfo>
#include <QScreen>
#include <QTranslator>
#include <QWidget>

#ifdef _WIN32
#include "platform/windows/WinApi.h"

#include <QApplication>
#include <QFontInfo>
#else
#include "shell/AssociatedProgram.h"

#include <QSettings>
#include <QTemporaryDir>

#include <sys/stat.h>
#endif

namespace veltrim::ui {

QIcon ProgramIcon()
{
    return QIcon(QStringLiteral(":/veltrim/veltrim.svg"));
}

void CentreOnScreen(QWidget* window)
{
    // A Wayland client has no say in where its windows go: the compositor places them.
    if (QGuiApplication::platformName().startsWith(QLatin1String("wayland"))) {
        return;
    }
    const QScreen* screen = window->screen() != nullptr ? window->screen() : QGuiApplication::primaryScreen();
    if (screen == nullptr) {
        return;
    }
    // move() places the frame's corner.
    const QSize frame = window->frameGeometry().size();
    window->move(screen->availableGeometry().center() - QPoint(frame.width() / 2, frame.height() / 2));
}

void StayOffAMissingSessionBus()
{
#ifndef _WIN32
    if (qEnvironmentVariableIsSet("DBUS_SESSION_BUS_ADDRESS")) {
        return;
    }
    // The user's bus of a systemd session, which the library finds by itself.
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    struct stat status = {};
    if (!runtime.isEmpty() && ::stat((runtime + "/bus").constData(), &status) == 0 && S_ISSOCK(status.st_mode)) {
        return;
    }
    // An address of no bus, which the library never autolaunches.
    qputenv("DBUS_SESSION_BUS_ADDRESS", shell::kNoSessionBus);
#endif
}

void KeepToolkitSettingsOutOfHome()
{
#ifndef _WIN32
    static const QTemporaryDir throwaway;
    for (const auto format : {QSettings::NativeFormat, QSettings::IniFormat}) {
        QSettings::setPath(format, QSettings::UserScope, throwaway.path());
    }
#endif
}

void TakeTheSystemDialogFace()
{
#ifdef _WIN32
    QFont font = QApplication::font();
    // The same family back means that the wanted face exists.
    if (QFontInfo(font).family() == font.family()) {
        return;
    }
    NONCLIENTMETRICSW metrics = {};
    metrics.cbSize = sizeof metrics;
    if (!::SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, metrics.cbSize, &metrics, 0)) {
        return;
    }
    const HFONT named = ::CreateFontIndirectW(&metrics.lfMessageFont);
    if (named == nullptr) {
        return;
    }
    wchar_t face[LF_FACESIZE] = {};
    int length = 0;
    if (const HDC screen = ::GetDC(nullptr)) {
        const HGDIOBJ before = ::SelectObject(screen, named);
        length = ::GetTextFaceW(screen, LF_FACESIZE, face);
        ::SelectObject(screen, before);
        ::ReleaseDC(nullptr, screen);
    }
    ::DeleteObject(named);
    // The length counts the closing null, so 1 means an empty name and 0 a failed call.
    if (length > 1) {
        font.setFamily(QString::fromWCharArray(face));
        QApplication::setFont(font);
    }
#endif
}

bool InstallToolkitTranslations(QCoreApplication& application, const QLocale& locale)
{
    auto* translator = new QTranslator(&application);
    if (!translator->load(locale, QStringLiteral("qtbase"), QStringLiteral("_"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        // Its parent would otherwise keep the empty translator until the application ends.
        delete translator;
        return false;
    }
    return QCoreApplication::installTranslator(translator);
}

} // namespace veltrim::ui
