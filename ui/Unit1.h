#pragma once

#include "files/Batch.h"
#include "ui/TextColours.h"

#include <QMainWindow>

#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTabWidget;

namespace veltrim::ui {

class StrengthMeter;

class DirectoryEdit;
class FileNameEdit;
class PasswordEdit;
class ProgressWindow;

// The main window: four pages for encryption, decryption, destruction and desktop integration.
class TForm1 : public QMainWindow {
    Q_OBJECT

public:
    explicit TForm1(QWidget* parent = nullptr);
    ~TForm1() override;

    // Runs once before the main window is first shown: joins the parameters into CommandLinePath and,
    // when there are any, shows the matching quick dialog modally and closes this window after it.
    // Returns true in window mode, where the caller shows the window.
    bool FormShow();

    // Encryption page
    QTabWidget* PageControl1; // the four pages
    QWidget* TabSheet5; // the encryption page
    QGroupBox* GroupBox1; // its frame, "Шифрование"
    QGroupBox* GroupBox7; // one file
    QLabel* JvLabel17; // "Выберите файл для шифрования"
    FileNameEdit* JvFilenameEdit1; // the file to encrypt
    QLabel* JvLabel18; // "Название шифрованного файла"
    QLineEdit* JvEdit1; // the encrypted file's name
    QGroupBox* GroupBox8; // a folder
    QLabel* JvLabel19; // "Выберите каталог для шифрования"
    DirectoryEdit* JvDirectoryEdit1; // the folder to encrypt
    QGroupBox* GroupBox9; // the options
    QLabel* JvLabel20; // "Пароль для шифрования"
    PasswordEdit* JvEdit2; // the encryption password
    QLabel* JvLabel21; // "Повторите пароль"
    PasswordEdit* JvEdit5; // the password again: required where sources are to be destroyed
    StrengthMeter* Strength1; // how long the password holds
    QCheckBox* PDJXPCheckBox1; // destroy the source after encryption
    QPushButton* Button10; // start the encryption

    // Decryption page
    QWidget* TabSheet6; // the decryption page
    QGroupBox* GroupBox2; // its frame, "Расшифровка"
    QGroupBox* GroupBox4; // one file
    QLabel* JvLabel2; // "Выберите файл для расшифрования"
    FileNameEdit* JvFilenameEdit2; // the file to decrypt
    QLabel* JvLabel1; // "Название расшифрованного файла"
    QLineEdit* JvEdit3; // the decrypted file's name
    QGroupBox* GroupBox5; // a folder
    QLabel* JvLabel3; // "Выберите каталог для расшифрования"
    DirectoryEdit* JvDirectoryEdit2; // the folder to decrypt
    QGroupBox* GroupBox6; // the options
    QLabel* JvLabel4; // "Пароль для расшифрования"
    PasswordEdit* JvEdit4; // the decryption password
    QPushButton* Button1; // start the decryption

    // Destruction page
    QWidget* TabSheet7; // the destruction page
    QGroupBox* GroupBox3; // its frame, "Удаление без восстановления"
    QLabel* JvLabel9; // "Выберите файл для полного удаления"
    FileNameEdit* JvFilenameEdit3; // the file to destroy
    QLabel* JvLabel15; // "Выберите каталог для полного удаления"
    DirectoryEdit* JvDirectoryEdit3; // the folder to destroy
    QLabel* JvLabel16; // "Восстановление будет невозможно"
    QPushButton* Button4; // destroy

    // Information page
    QWidget* TabSheet8; // the information page
    QGroupBox* JvGroupBox3; // the file-manager integration
    QPushButton* Button5; // register the file type
    QPushButton* Button6; // remove the file type
    QPushButton* Button7; // add the file-manager entry
    QPushButton* Button8; // remove the file-manager entry
    QLabel* JvLabel7; // the note to copy the program first
    QPushButton* Button9; // the desktop shortcut
    QLabel* JvLabel5; // what the format leaves readable

    // Below the pages
    QLabel* JvLabel8; // the warning about a lost password
    QPushButton* Button2; // exit
    ProgressWindow* JvProgressDialog1; // the progress window

    // Batch steps and notices, which the quick dialogs share (Unit1Batches.cpp)

    // Destroys one file for good (see files::WipeFile); the quick dialogs use it too.
    void WipeFile(const std::string& path);
    // Destroys the source of a finished copy, once the copy is safe on disk, and only if the source
    // is still exactly what was read; its progress in `window` (the main window's by default).
    void WipeFile(const files::Transformed& copy, ProgressWindow* window = nullptr);

    // What the destructions since the last call have to tell (a file's other names now hold random
    // bytes), taken once.
    QStringList TakeNotices();
    // Adds what the user should know of a file wiped where an overwrite may not reach its content.
    void NoticeReach(platform::WipeReach reach);
    // Shows each notice taken in an information box of its own (the quick dialogs have no final box).
    void ShowNotices(QWidget* parent);
    // The events of a window batch: `window` (the main window's progress window by default) follows
    // it, what the user should know is kept for the final box, and the first failure ends it.
    files::BatchEvents batchEvents(ProgressWindow* window = nullptr);

    // The folder batches of the pages and of the quick dialogs, each with `window` (the main window's
    // progress window by default). Each returns false when the user stopped it, after telling `parent`
    // how far it came; an error leaves it.
    // Every regular file of the tree, names without a full stop too; `sourcesToDestroy` says whether
    // the user meant to destroy the sources, for the words of a stop.
    bool EncryptTree(files::Batch& batch, const std::string& folder, std::string_view password, bool sourcesToDestroy,
                     QWidget* parent, ProgressWindow* window = nullptr);
    // The sources of the batch's verified copies; what the user should know is told with a stop.
    bool WipeSourcesOf(files::Batch& batch, QWidget* parent, ProgressWindow* window = nullptr);
    // Every "*.ciphered" file of the tree, each judged before it takes a place; the user is asked
    // about those held back, and the answers are carried out. The final message, or nothing when the
    // user stopped it.
    std::optional<QString> DecryptTree(const std::string& folder, std::string_view password, QWidget* parent,
                                       ProgressWindow* window = nullptr);

public slots:
    void JvFilenameEdit1Change(); // the file to encrypt changed: its output name follows
    void JvDirectoryEdit1Change(); // the folder to encrypt changed
    void JvFilenameEdit2Change(); // the file to decrypt changed: its output name follows
    void JvDirectoryEdit2Change(); // the folder to decrypt changed
    void JvFilenameEdit3Change(); // the file to destroy changed
    void JvDirectoryEdit3Change(); // the folder to destroy changed

    void PDJXPButton1Click(); // encrypt
    void PDJXPButton2Click(); // decrypt
    void PDJXPButton5Click(); // destroy
    void PDJXPButton4Click(); // exit
    void PDJXPButton6Click(); // register the file type
    void PDJXPButton7Click(); // remove the file type
    void PDJXPButton8Click(); // add the file-manager entry
    void PDJXPButton9Click(); // remove the file-manager entry
    void PDJXPButton3Click(); // desktop shortcut

protected:
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void FormCreate(); // once the window is built: the file-manager command of the running program
    void connectHandlers();
    void connectStartButton(QPushButton* start, void (TForm1::*handler)(), QLineEdit* password,
                            std::initializer_list<QWidget*> fields);
    // The encryption page's password and its repeat, which go together.
    void clearEncryptionPasswords();
    // Runs a click handler through the error guard, one at a time.
    void runClick(void (TForm1::*handler)());
    bool m_busy = false;
    bool m_closeRequested = false;

    // The widgets (Unit1Pages.cpp): the pages, and the warning and the exit button below them.
    void buildPages();
    void buildEncryptionPage();
    void buildDecryptionPage();
    void buildDestructionPage();
    void buildInformationPage();

    // The style (Unit1Style.cpp): which texts are coloured, in which colour.
    void colourPages();
    // The captions', warnings' and start buttons' colours, measured again on what lies beneath them
    // as pages are shown and the palette changes.
    void colourTexts();
    TextColours m_colours;
    bool m_colouring = false; // the window's own style sheet is being set

    // The batch steps (Unit1Batches.cpp): `text` with what the user should know of the work just
    // done, each on a line of its own.
    QString withNotices(const QString& text);
    // Told by the last destruction (see files::BatchEvents::noticed), until shown.
    QStringList m_notices;
};

extern TForm1* Form1; // the one main window, whose batch steps the quick dialogs take

// Batch steps that the selections' batches share (Unit1Batches.cpp)

// Runs a batch step in `window`. When the user stops it, `parent` is told how far it came (`stopped`
// makes that text once the step has ended) and the answer is false.
bool RunStoppable(ProgressWindow* window, QWidget* parent, const std::function<void()>& step,
                  const std::function<QString()>& stopped);
// What a stopped encryption tells: how far it came, and that the sources stay where the user meant to
// destroy them.
QString EncryptionStoppedText(const ProgressWindow& window, bool sourcesToDestroy);

} // namespace veltrim::ui
