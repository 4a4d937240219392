#include "ui/Fields.h"

#include <QAction>
#include <QFileDialog>
#include <QFileInfo>
#include <QKeyEvent>
#include <QStyle>

namespace veltrim::ui {

QString FileFieldValue(const QString& text)
{
    const QFileInfo info(text);
    if (!text.isEmpty() && info.exists()) {
        if (!info.isDir()) {
            return text;
        }
        return text.endsWith(u'/') ? text : text + u'/';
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

namespace {

void addPickerButton(QLineEdit* edit, QStyle::StandardPixmap icon, const QString& tip,
                     const std::function<void()>& pick)
{
    QAction* action = edit->addAction(edit->style()->standardIcon(icon), QLineEdit::TrailingPosition);
    action->setToolTip(tip);
    QObject::connect(action, &QAction::triggered, edit, pick);
}

} // namespace

FileNameEdit::FileNameEdit(const QString& objectName, QWidget* parent)
    : QLineEdit(parent)
{
    setObjectName(objectName);
    addPickerButton(this, QStyle::SP_FileIcon, QStringLiteral("Выбрать файл"), [this] { pickFile(); });
}

void FileNameEdit::pickFile()
{
    const QString path = QFileDialog::getOpenFileName(window(), QString(), QFileInfo(value()).path());
    if (!path.isEmpty()) {
        setText(path.contains(u' ') ? u'"' + path + u'"' : path);
    }
}

DirectoryEdit::DirectoryEdit(const QString& objectName, QWidget* parent)
    : QLineEdit(parent)
{
    setObjectName(objectName);
    addPickerButton(this, QStyle::SP_DirIcon, QStringLiteral("Выбрать каталог"), [this] { pickDirectory(); });
}

void DirectoryEdit::pickDirectory()
{
    const QString path = QFileDialog::getExistingDirectory(window(), QString(), text());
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
