// Windows saved as the tests see them, to be looked at: with VELTRIM_SCREENSHOTS naming a folder,
// each shot goes there as NAME.png; without it nothing is saved.
#pragma once

#include <QDir>
#include <QString>
#include <QWidget>

namespace veltrim::test {

inline void saveShot(QWidget* window, const QString& name)
{
    const QString folder = qEnvironmentVariable("VELTRIM_SCREENSHOTS");
    if (!folder.isEmpty()) {
        QDir().mkpath(folder);
        window->grab().save(folder + u'/' + name + QStringLiteral(".png"));
    }
}

} // namespace veltrim::test
