// The toolkit's own file dialog on Linux, the system's (SystemPicker.h) on Windows.
#include "ui/PathPicker.h"

#include "ui/SystemPicker.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QHeaderView>
#include <QListView>
#include <QSplitter>
#include <QStandardPaths>
#include <QStorageInfo>
#include <QStyle>
#include <QTreeView>
#include <QUrl>

#include <algorithm>

namespace veltrim::ui {

namespace {

// The folder a picker opens in: the one the field names, or the folder of the file it names, while
// it exists; otherwise the user's home (Windows: the documents), never the program's own folder.
QString startFolder(const QString& fieldPath)
{
    if (!fieldPath.isEmpty()) {
        const QFileInfo info(fieldPath);
        const QString folder = info.isDir() ? info.absoluteFilePath() : info.absolutePath();
        if (QFileInfo(folder).isDir() && QFileInfo(fieldPath).isAbsolute()) {
            return folder;
        }
    }
#ifdef _WIN32
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (QFileInfo(documents).isDir()) {
        return documents;
    }
#endif
    return QDir::homePath();
}

#ifndef _WIN32

// The file dialog's history and last folder stay out of the user's settings (KeepToolkitSettingsOutOfHome,
// at the program's start).
// The toolkit's own dialog: the desktop's native one would note the picked file among its recent
// files.
constexpr QFileDialog::Options kDialogOptions = QFileDialog::DontUseNativeDialog;

// Where a user keeps files: the home folder, the desktop, documents and downloads, then the drives
// mounted for the user (removable ones under /media, /run/media or /mnt), then the file system's root.
QList<QUrl> dialogPlaces()
{
    QList<QUrl> places;
    const auto add = [&](const QString& folder) {
        const QUrl url = QUrl::fromLocalFile(folder);
        if (!folder.isEmpty() && QFileInfo(folder).isDir() && !places.contains(url)) {
            places << url;
        }
    };
    for (const auto location : {QStandardPaths::HomeLocation, QStandardPaths::DesktopLocation,
                                QStandardPaths::DocumentsLocation, QStandardPaths::DownloadLocation}) {
        add(QStandardPaths::writableLocation(location));
    }
    for (const QStorageInfo& volume : QStorageInfo::mountedVolumes()) {
        const QString root = volume.rootPath();
        const bool usersDrive =
            volume.isReady()
            && (root.startsWith(QStringLiteral("/media/")) || root.startsWith(QStringLiteral("/run/media/"))
                || root.startsWith(QStringLiteral("/mnt/")));
        if (usersDrive) {
            add(root);
        }
    }
    add(QDir::rootPath());
    return places;
}

// The toolkit's dialog, sized for the user's font with its columns wide enough to read names, sizes,
// types and dates.
QString runToolkitPicker(QWidget* parent, Picked picked, const QString& fieldPath)
{
    const QFileDialog::FileMode mode = picked == Picked::Folder ? QFileDialog::Directory : QFileDialog::ExistingFile;
    QFileDialog dialog(parent);
    dialog.setOptions(kDialogOptions
                      | (mode == QFileDialog::Directory ? QFileDialog::ShowDirsOnly : QFileDialog::Options()));
    dialog.setFileMode(mode);
    dialog.setViewMode(QFileDialog::Detail);
    dialog.setSidebarUrls(dialogPlaces());
    dialog.setDirectory(startFolder(fieldPath));
    const QFontMetrics metrics = dialog.fontMetrics();
    dialog.resize(QSize(metrics.averageCharWidth() * 110, metrics.lineSpacing() * 32).expandedTo(dialog.sizeHint()));
    // The places' names in full beside the listing.
    auto* sidebar = dialog.findChild<QListView*>(QStringLiteral("sidebar"));
    auto* splitter = dialog.findChild<QSplitter*>(QStringLiteral("splitter"));
    if (sidebar != nullptr && splitter != nullptr && splitter->count() == 2) {
        int names = 0;
        for (int row = 0; row < sidebar->model()->rowCount(); ++row) {
            names = std::max(names, metrics.horizontalAdvance(sidebar->model()->index(row, 0).data().toString()));
        }
        const int width = names + sidebar->iconSize().width() + 2 * sidebar->frameWidth()
                          + sidebar->style()->pixelMetric(QStyle::PM_ScrollBarExtent) + 6 * metrics.averageCharWidth();
        splitter->setSizes({width, std::max(1, dialog.width() - width)});
    }
    if (auto* view = dialog.findChild<QTreeView*>()) {
        QHeaderView* header = view->header();
        header->setStretchLastSection(false);
        header->setSectionResizeMode(0, QHeaderView::Stretch);
        for (int column = 1; column < header->count(); ++column) {
            header->setSectionResizeMode(column, QHeaderView::ResizeToContents);
        }
    }
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
        return {};
    }
    return QDir::toNativeSeparators(dialog.selectedFiles().front());
}

#endif

} // namespace

QString RunPathPicker(QWidget* parent, Picked picked, const QString& fieldPath)
{
#ifdef _WIN32
    return RunSystemPicker(parent, picked, startFolder(fieldPath));
#else
    return runToolkitPicker(parent, picked, fieldPath);
#endif
}

} // namespace veltrim::ui
