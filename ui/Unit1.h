#pragma once

#include <QMainWindow>

namespace veltrim::ui {

// The main window: four pages for encryption, decryption, destruction and desktop integration.
class TForm1 : public QMainWindow {
    Q_OBJECT

public:
    explicit TForm1(QWidget* parent = nullptr);

    // Runs once before the main window is first shown: joins the parameters into CommandLinePath and,
    // when there are any, shows the matching quick dialog modally and closes this window after it.
    // Returns true in window mode, where the caller shows the window.
    bool FormShow();

private:
    void FormCreate();
};

extern TForm1* Form1;

} // namespace veltrim::ui
