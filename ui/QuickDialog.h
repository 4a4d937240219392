#pragma once

#include "files/Batch.h"
#include "files/CipherFile.h"

#include <QDialog>

#include <functional>

#include <initializer_list>
#include <string>
#include <vector>

class QGridLayout;
class QLabel;
class QPushButton;
class QRadioButton;

namespace veltrim::ui {

class PasswordEdit;
class ProgressWindow;

// What the two quick dialogs share: the path shown at the top, a password box whose Enter acts as
// the button, the button, and one radio button per mode.
class QuickDialog : public QDialog {
    Q_OBJECT

public:
    QLabel* JvLabel3; // the path worked on, in blue
    QLabel* JvLabel6; // the password's caption
    PasswordEdit* JvEdit4; // the password
    QPushButton* Button1; // start

    // Enter in the password box works as the button.
    void JvEdit4KeyPress();
    virtual void PDJXPButton2Click() = 0; // the start button's work

protected:
    // What the dialog works on; its texts name it.
    enum class Subject { File, Folder, Selection };
    static Subject SubjectOf(const std::string& path);

    struct Mode {
        const char* name;
        QString text;
    };
    QuickDialog(const char* name, const QString& title, const QString& passwordCaption, const QString& buttonText,
                std::initializer_list<Mode> modes, QSize clientSize, QWidget* parent);

    QRadioButton* modeButton(std::size_t index) const { return m_modes[index]; }
    // Puts a second password box with its caption under the first, where Enter works as the button
    // too, and lets the dialog grow by it.
    void placeRepeat(QLabel* caption, PasswordEdit* repeat);
    // Puts a widget under the password boxes, across their width.
    void placeUnderPasswords(QWidget* widget);
    ProgressWindow* progressWindow() const { return m_progress; }
    // Runs one file's step with the progress window, shown if it lasts; the work gets the callback
    // that moves the bar and stops the copy when the user asks.
    void runWithProgress(files::Step step, const std::string& path,
                         const std::function<void(const files::ProgressCallback&)>& work);
    // While the button's work runs, closing the dialog asks it to stop, and closes it afterwards.
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;
    void showPath(const std::string& path);
    // Shows how many files and folders the items are, and each item as the tooltip.
    void showSelection(const std::vector<std::string>& items);
    // Gives the button and the modes texts for the subject; the dialog grows where they need it.
    void retext(const QString& button, std::initializer_list<QString> modes);
    // Runs the button's work through the error guard; a second press meanwhile does nothing.
    void runClick();

private:
    // The path in blue, as readable as the palette's background allows.
    void showPathInBlue();

    std::vector<QRadioButton*> m_modes;
    QGridLayout* m_passwords; // the password boxes and the button
    ProgressWindow* m_progress;
    bool m_busy = false;
    bool m_closeRequested = false; // while busy: the work stops, then the dialog closes
};

} // namespace veltrim::ui
