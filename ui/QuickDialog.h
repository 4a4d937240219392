#pragma once

#include <QDialog>

#include <initializer_list>
#include <string>
#include <vector>

class QFontMetrics;
class QLabel;
class QPushButton;
class QRadioButton;

namespace veltrim::ui {

class PasswordEdit;

// A path broken into at most `maxLines` lines of `width` pixels, preferring breaks after a separator. A
// path too long for that loses characters in the middle, marked by "…", so that its file name stays
// whole at the end (its end at least, when the name alone is longer than all the lines).
QStringList PathLines(const QString& path, const QFontMetrics& metrics, int width, int maxLines);

// What the two quick dialogs share: the path shown at the top, a password box whose Enter acts as
// the button, the button, and one radio button per mode.
class QuickDialog : public QDialog {
    Q_OBJECT

public:
    QLabel* JvLabel3;
    QLabel* JvLabel6;
    PasswordEdit* JvEdit4;
    QPushButton* Button1;

    // Enter in the password box works as the button.
    void JvEdit4KeyPress();
    virtual void PDJXPButton2Click() = 0;

protected:
    struct Mode {
        const char* name;
        QString text;
    };
    QuickDialog(const char* name, const QString& title, const QString& passwordCaption, const QString& buttonText,
                std::initializer_list<Mode> modes, QSize clientSize, QWidget* parent);

    QRadioButton* modeButton(std::size_t index) const { return m_modes[index]; }
    void showPath(const std::string& path);
    // Runs the button's work through the error guard; a second press meanwhile does nothing.
    void runClick();

private:
    std::vector<QRadioButton*> m_modes;
    bool m_busy = false;
};

} // namespace veltrim::ui
