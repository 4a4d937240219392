#pragma once

#include "files/CipherFile.h"

#include "ui/QuickDialog.h"

#include <string>
#include <string_view>

namespace veltrim::ui {

class StrengthMeter;

// The quick encryption dialog, shown instead of the main window for any other path: encrypt the
// file, and in the second mode destroy the source afterwards.
class TForm3 : public QuickDialog {
    Q_OBJECT

public:
    explicit TForm3(QWidget* parent = nullptr);

    QRadioButton* RadioButton1; // encrypt only
    QRadioButton* RadioButton2; // encrypt, then destroy the source
    QLabel* JvLabel7; // "Повторите пароль"
    PasswordEdit* JvEdit5; // the password again: required in the second mode
    StrengthMeter* Strength1; // how long the password holds

    void FormShow(); // runs before the dialog is first shown: the path
    void PDJXPButton2Click() override; // encrypt in the chosen mode
    static std::string RestoreLongName(const std::string& path);

protected:
    void showEvent(QShowEvent* event) override;

private:
    files::Transformed QuickEncrypt(std::string_view password);
    // A folder's files, each into its own encrypted copy, as the main window's folder batch does; with
    // `destroySources`, the sources of the verified copies are destroyed when the user agrees. False
    // when the user declined to begin.
    bool EncryptFolder(std::string_view password, bool destroySources);
    void applySubject(Subject subject);
    Subject m_subject = Subject::File;
};

extern TForm3* Form3;

} // namespace veltrim::ui
