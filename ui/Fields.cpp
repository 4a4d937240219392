#include "ui/Fields.h"

#include "ui/PickerIcons.h"

#include <QAction>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QKeyEvent>
#include <QMimeData>
#include <QUrl>

namespace veltrim::ui {

QString DroppedPath(const QMimeData* data)
{
    const QList<QUrl> urls = data->urls();
    if (urls.size() != 1 || !urls.front().isLocalFile()) {
        return {};
    }
    return QDir::toNativeSeparators(urls.front().toLocalFile());
}

PathEdit::PathEdit(const QString& objectName, QWidget* parent)
    : QLineEdit(parent)
{
    setObjectName(objectName);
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
    const QString path = RunPathPicker(window(), Picked::File, value());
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
    const QString path = RunPathPicker(window(), Picked::Folder, text());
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
