#pragma once

#include "files/CipherFile.h"

#include "ui/JudgedDecryption.h"
#include "ui/QuickDialog.h"

#include <cstdint>
#include <string>

namespace veltrim::ui {

// The path of the encrypted file the decryption dialog works on, set when it is shown.
extern std::string DecryptPath;

// The quick decryption dialog, shown instead of the main window for a path with ".ciphered" in it:
// decrypt and open with the associated program, re-encrypting afterwards; decrypt only; or decrypt
// and destroy the encrypted file.
class TForm2 : public QuickDialog {
    Q_OBJECT

public:
    explicit TForm2(QWidget* parent = nullptr);

    QRadioButton* RadioButton1; // decrypt, run, encrypt again
    QRadioButton* RadioButton2; // decrypt only
    QRadioButton* RadioButton3; // decrypt, destroy the encrypted file

    void FormShow(); // runs before the dialog is first shown: the path, and which modes apply
    void PDJXPButton2Click() override; // decrypt in the chosen mode
    // Opens the file with its associated program and waits until that ends; false when none starts.
    bool StartAssociatedExe(const std::string& FileName, std::uint32_t& ExitCode);
    static std::string RestoreLongName(const std::string& path);

protected:
    void showEvent(QShowEvent* event) override;

private:
    // Decrypts DecryptPath into its plain path, or for the first mode into a name no file has, judged
    // for what follows it, with the user asked where the judgement holds it back.
    SingleDecryption QuickDecrypt(std::string_view password, AfterDecryption after);
    void runAndEncryptAgain(const std::string& plain, std::string_view password);
    // A folder's encrypted files, each into its plain copy, as the main window's folder batch does.
    void DecryptFolder(std::string_view password);
    void applySubject(Subject subject);
    Subject m_subject = Subject::File; // for a folder only the second mode applies
};

extern TForm2* Form2;

} // namespace veltrim::ui
