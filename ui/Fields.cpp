#include "ui/Fields.h"

#include "platform/Directory.h"
#include "platform/Error.h"
#include "platform/Paths.h"
#include "ui/SystemPicker.h"

#include <QAction>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QHeaderView>
#include <QKeyEvent>
#include <QListView>
#include <QMimeData>
#include <QPainter>
#include <QPainterPath>
#include <QSplitter>
#include <QStandardPaths>
#include <QStorageInfo>
#include <QStyle>
#include <QTreeView>
#include <QUrl>

#include <algorithm>
#include <cerrno>

namespace veltrim::ui {

QString FileFieldValue(const QString& text)
{
    const QFileInfo info(text);
    if (!text.isEmpty() && info.exists()) {
        if (!info.isDir()) {
            return text;
        }
        return platform::IsPathSeparator(text.back().unicode()) ? text : text + QChar(platform::kPathSeparator);
    }
    QString part;
    bool quoted = false;
    qsizetype at = 0;
    while (at < text.size() && text[at] == u' ') {
        ++at;
    }
    for (; at < text.size(); ++at) {
        const QChar c = text[at];
        if (c == u'"') {
            quoted = !quoted;
        } else if (c == u' ' && !quoted) {
            break;
        } else {
            part += c;
        }
    }
    return part;
}

std::string ExistingFilePath(const QString& text)
{
    const std::string typed = text.toStdString();
    if (platform::StatusAt(typed)) {
        return typed;
    }
    if (text.size() > 2 && text.front() == u'"' && text.back() == u'"') {
        const std::string unquoted = text.mid(1, text.size() - 2).toStdString();
        if (unquoted.find('"') == std::string::npos && platform::StatusAt(unquoted)) {
            return unquoted;
        }
    }
    throw Error::cannotOpen(typed, ENOENT);
}

QString DroppedPath(const QMimeData* data)
{
    const QList<QUrl> urls = data->urls();
    if (urls.size() != 1 || !urls.front().isLocalFile()) {
        return {};
    }
    return QDir::toNativeSeparators(urls.front().toLocalFile());
}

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

#ifdef _WIN32

QString runPicker(QWidget* parent, Picked picked, const QString& fieldPath)
{
    return RunSystemPicker(parent, picked, startFolder(fieldPath));
}

#else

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

// Runs the picker, sized for the user's font with its columns wide enough to read names, sizes,
// types and dates; the picked path, or nothing.
QString runPicker(QWidget* parent, Picked picked, const QString& fieldPath)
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

PathEdit::PathEdit(const QString& objectName, QWidget* parent)
    : QLineEdit(parent)
{
    setObjectName(objectName);
}

namespace {

// A page with a folded corner, or a folder, as an outline in `colour`, `size` pixels square.
QPixmap drawnPicker(Picked picked, const QColor& colour, int size, qreal ratio)
{
    QPixmap pixmap(QSize(size, size) * ratio);
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.scale(size / 16.0, size / 16.0);
    painter.setPen(QPen(colour, 1.4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    QPainterPath path;
    if (picked == Picked::File) {
        path.moveTo(3.5, 1.5);
        path.lineTo(9.5, 1.5);
        path.lineTo(12.5, 4.5);
        path.lineTo(12.5, 14.5);
        path.lineTo(3.5, 14.5);
        path.closeSubpath();
        path.moveTo(9.5, 1.5);
        path.lineTo(9.5, 4.5);
        path.lineTo(12.5, 4.5);
    } else {
        path.moveTo(1.5, 3.5);
        path.lineTo(6, 3.5);
        path.lineTo(7.5, 5);
        path.lineTo(14.5, 5);
        path.lineTo(14.5, 13.5);
        path.lineTo(1.5, 13.5);
        path.closeSubpath();
        path.moveTo(1.5, 7);
        path.lineTo(14.5, 7);
    }
    painter.drawPath(path);
    return pixmap;
}

} // namespace

QIcon PickerIcon(Picked picked, const QPalette& palette)
{
    const QIcon themed =
        QIcon::fromTheme(picked == Picked::File ? QStringLiteral("document-open") : QStringLiteral("folder-open"));
    if (!themed.isNull()) {
        return themed;
    }
    QIcon icon;
    for (const qreal ratio : {1.0, 2.0}) {
        for (const int size : {16, 22, 32}) {
            icon.addPixmap(drawnPicker(picked, palette.color(QPalette::Active, QPalette::Text), size, ratio));
            icon.addPixmap(drawnPicker(picked, palette.color(QPalette::Disabled, QPalette::Text), size, ratio),
                           QIcon::Disabled);
        }
    }
    return icon;
}

void PathEdit::addPicker(Picked picked, const QString& tip, const std::function<void()>& pick)
{
    m_picked = picked;
    QAction* action = addAction(PickerIcon(picked, palette()), QLineEdit::TrailingPosition);
    m_picker = action;
    // The keys that open a list in a combo box open the picker here.
    action->setShortcuts({QKeySequence(Qt::Key_F4), QKeySequence(Qt::AltModifier | Qt::Key_Down)});
    action->setShortcutContext(Qt::WidgetShortcut);
    action->setText(tip); // the button's name for a screen reader
    action->setToolTip(tip + QStringLiteral(" (F4, Alt+↓)"));
    connect(action, &QAction::triggered, this, pick);
}

void PathEdit::changeEvent(QEvent* event)
{
    QLineEdit::changeEvent(event);
    if (event->type() == QEvent::PaletteChange && m_picker != nullptr) {
        m_picker->setIcon(PickerIcon(m_picked, palette()));
    }
}

// The same decision as for a move, as in QLineEdit itself.
void PathEdit::dragEnterEvent(QDragEnterEvent* event)
{
    dragMoveEvent(event);
}

void PathEdit::dragMoveEvent(QDragMoveEvent* event)
{
    if (!event->mimeData()->hasUrls()) {
        QLineEdit::dragMoveEvent(event);
    } else if (const QString path = DroppedPath(event->mimeData()); !path.isEmpty() && suits(path)) {
        takeAsCopy(event);
    } else {
        event->ignore();
    }
}

// A file manager drops locations, whose text form is a file:// address: the field takes the path.
void PathEdit::dropEvent(QDropEvent* event)
{
    if (!event->mimeData()->hasUrls()) {
        QLineEdit::dropEvent(event);
        return;
    }
    const QString path = DroppedPath(event->mimeData());
    if (path.isEmpty() || !suits(path)) {
        event->ignore();
        return;
    }
    setText(path);
    setFocus(Qt::MouseFocusReason);
    takeAsCopy(event);
}

// Only the location is read: a drop accepted as a move would let the file manager remove the file.
void PathEdit::takeAsCopy(QDropEvent* event)
{
    event->setDropAction(Qt::CopyAction);
    event->accept();
}

FileNameEdit::FileNameEdit(const QString& objectName, QWidget* parent)
    : PathEdit(objectName, parent)
{
    addPicker(Picked::File, QStringLiteral("Выбрать файл"), [this] { pickFile(); });
}

bool FileNameEdit::suits(const QString& droppedPath) const
{
    return !QFileInfo(droppedPath).isDir();
}

void FileNameEdit::pickFile()
{
    const QString path = runPicker(window(), Picked::File, value());
    if (!path.isEmpty()) {
        setText(path.contains(u' ') ? u'"' + path + u'"' : path);
    }
}

DirectoryEdit::DirectoryEdit(const QString& objectName, QWidget* parent)
    : PathEdit(objectName, parent)
{
    addPicker(Picked::Folder, QStringLiteral("Выбрать каталог"), [this] { pickDirectory(); });
}

bool DirectoryEdit::suits(const QString& droppedPath) const
{
    return QFileInfo(droppedPath).isDir();
}

void DirectoryEdit::pickDirectory()
{
    const QString path = runPicker(window(), Picked::Folder, text());
    if (!path.isEmpty()) {
        setText(path);
    }
}

PasswordEdit::PasswordEdit(const QString& objectName, QWidget* parent)
    : QLineEdit(parent)
{
    setObjectName(objectName);
    // Password echo already keeps the text out of copy, cut, drag and accessibility.
    setEchoMode(QLineEdit::Password);
    setDragEnabled(false);
    setContextMenuPolicy(Qt::NoContextMenu);
    setInputMethodHints(Qt::ImhHiddenText | Qt::ImhSensitiveData | Qt::ImhNoPredictiveText);
}

void PasswordEdit::keyPressEvent(QKeyEvent* event)
{
    if (event == QKeySequence::Copy || event == QKeySequence::Cut) {
        event->ignore();
        return;
    }
    QLineEdit::keyPressEvent(event);
}

} // namespace veltrim::ui
