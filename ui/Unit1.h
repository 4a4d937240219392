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

    // Destroys one file for good (see files::WipeFile); the quick dialogs use it too.
    void WipeFile(const std::string& path);
    // Destroys the source of a finished copy, once the copy is safe on disk, and only if the source
    // is still exactly what was read; its progress in `window` (the main window's by default).
    void WipeFile(const files::Transformed& copy, ProgressWindow* window = nullptr);

    // Encryption page
    QTabWidget* PageControl1;
    QWidget* TabSheet5;
    QGroupBox* GroupBox1;
    QGroupBox* GroupBox7;
    QLabel* JvLabel17;
    FileNameEdit* JvFilenameEdit1;
    QLabel* JvLabel18;
    QLineEdit* JvEdit1;
    QGroupBox* GroupBox8;
    QLabel* JvLabel19;
    DirectoryEdit* JvDirectoryEdit1;
    QGroupBox* GroupBox9;
    QLabel* JvLabel20;
    PasswordEdit* JvEdit2;
    QLabel* JvLabel21;
    PasswordEdit* JvEdit5; // the password again: required where sources are to be destroyed
    StrengthMeter* Strength1; // how long the password holds
    QCheckBox* PDJXPCheckBox1;
    QPushButton* Button10;

    // Decryption page
    QWidget* TabSheet6;
    QGroupBox* GroupBox2;
    QGroupBox* GroupBox4;
    QLabel* JvLabel2;
    FileNameEdit* JvFilenameEdit2;
    QLabel* JvLabel1;
    QLineEdit* JvEdit3;
    QGroupBox* GroupBox5;
    QLabel* JvLabel3;
    DirectoryEdit* JvDirectoryEdit2;
    QGroupBox* GroupBox6;
    QLabel* JvLabel4;
    PasswordEdit* JvEdit4;
    QPushButton* Button1;

    // Destruction page
    QWidget* TabSheet7;
    QGroupBox* GroupBox3;
    QLabel* JvLabel9;
    FileNameEdit* JvFilenameEdit3;
    QLabel* JvLabel15;
    DirectoryEdit* JvDirectoryEdit3;
    QLabel* JvLabel16;
    QPushButton* Button4;

    // Information page
    QWidget* TabSheet8;
    QGroupBox* JvGroupBox3;
    QPushButton* Button5;
    QPushButton* Button6;
    QPushButton* Button7;
    QPushButton* Button8;
    QLabel* JvLabel7;
    QPushButton* Button9;
    QLabel* JvLabel5; // what the format leaves readable

    // Below the pages
    QLabel* JvLabel8;
    QPushButton* Button2;
    ProgressWindow* JvProgressDialog1;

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
    void JvFilenameEdit1Change();
    void JvDirectoryEdit1Change();
    void JvFilenameEdit2Change();
    void JvDirectoryEdit2Change();
    void JvFilenameEdit3Change();
    void JvDirectoryEdit3Change();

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
    void FormCreate();
    void buildEncryptionPage();
    void buildDecryptionPage();
    void buildDestructionPage();
    void buildInformationPage();
    void connectHandlers();
    void connectStartButton(QPushButton* start, void (TForm1::*handler)(), QLineEdit* password,
                            std::initializer_list<QWidget*> fields);
    // The encryption page's password and its repeat, which go together.
    void clearEncryptionPasswords();

    // Runs a click handler through the error guard, one at a time.
    void runClick(void (TForm1::*handler)());
    // The events of a window batch: the progress window follows it, and the first failure ends it.

    // `text` with what the user should know of the work just done, each on a line of its own.
    QString withNotices(const QString& text);

    // The captions', warnings' and start buttons' colours, measured again on what lies beneath them
    // as pages are shown and the palette changes.
    void colourTexts();

    TextColours m_colours;
    bool m_colouring = false; // the window's own style sheet is being set
    bool m_busy = false;
    bool m_closeRequested = false;
    // Told by the last destruction (see files::BatchEvents::noticed), until shown.
    QStringList m_notices;
};

extern TForm1* Form1;

} // namespace veltrim::ui
