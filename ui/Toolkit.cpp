#include "ui/Toolkit.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

namespace veltrim::ui {

QIcon ProgramIcon()
{
    return QIcon(QStringLiteral(":/veltrim/veltrim.svg"));
}

bool InstallToolkitTranslations(QCoreApplication& application, const QLocale& locale)
{
    auto* translator = new QTranslator(&application);
    if (!translator->load(locale, QStringLiteral("qtbase"), QStringLiteral("_"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        delete translator;
        return false;
    }
    return QCoreApplication::installTranslator(translator);
}

} // namespace veltrim::ui
