// The field widgets of the windows: file and directory fields with a picker, and password boxes.
#pragma once

#include <QLineEdit>

namespace veltrim::ui {

// The value of a file field's text: the text itself when it names an existing file; with a final
// separator when it names an existing directory; otherwise its first blank-separated part, double
// quotes grouping blanks into a part and being dropped.
QString FileFieldValue(const QString& text);

// A text field with a button that opens the file-open dialog. A picked path with a blank in it is
// shown in double quotes.
class FileNameEdit : public QLineEdit {
    Q_OBJECT

public:
    explicit FileNameEdit(const QString& objectName, QWidget* parent = nullptr);
    QString value() const { return FileFieldValue(text()); }

private:
    void pickFile();
};

// A text field with a button that opens the folder picker. Its value is its text.
class DirectoryEdit : public QLineEdit {
    Q_OBJECT

public:
    explicit DirectoryEdit(const QString& objectName, QWidget* parent = nullptr);

private:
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
