// The field widgets of the windows: file and directory fields with a picker, and password boxes.
#pragma once

#include "ui/FieldValues.h"
#include "ui/PathPicker.h"

#include <QLineEdit>

#include <functional>

class QAction;
class QMimeData;

namespace veltrim::ui {

// The path that a drop of this data gives a path field: one local file or folder, as a plain path;
// nothing for several items, a remote location or data without locations.
QString DroppedPath(const QMimeData* data);

// A text field with a picker: a button in the field, also reached by F4 and Alt+Down, and drops of
// one local file or folder from a file manager.
class PathEdit : public QLineEdit {
    Q_OBJECT

protected:
    PathEdit(const QString& objectName, QWidget* parent);
    // Adds the picker button; `tip` names it, and the keys are announced after it.
    void addPicker(Picked picked, const QString& tip, const std::function<void()>& pick);
    void changeEvent(QEvent* event) override;

    // Whether a dropped file or folder suits the field: a file field takes no folder, and the reverse.
    virtual bool suits(const QString& droppedPath) const = 0;

    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    static void takeAsCopy(QDropEvent* event);

    QAction* m_picker = nullptr;
    Picked m_picked = Picked::File;
};

// A text field with a button that opens the file-open dialog. A picked path with a blank in it is
// shown in double quotes.
class FileNameEdit : public PathEdit {
    Q_OBJECT

public:
    explicit FileNameEdit(const QString& objectName, QWidget* parent = nullptr);
    QString value() const { return FileFieldValue(text()); }

private:
    bool suits(const QString& droppedPath) const override;
    void pickFile();
};

// A text field with a button that opens the folder picker. Its value is its text.
class DirectoryEdit : public PathEdit {
    Q_OBJECT

public:
    explicit DirectoryEdit(const QString& objectName, QWidget* parent = nullptr);

private:
    bool suits(const QString& droppedPath) const override;
    void pickDirectory();
};

// A password box: characters are masked, and nothing can be copied, cut or dragged out of it.
class PasswordEdit : public QLineEdit {
    Q_OBJECT

public:
    explicit PasswordEdit(const QString& objectName, QWidget* parent = nullptr);

protected:
    void keyPressEvent(QKeyEvent* event) override;
};

} // namespace veltrim::ui
