#pragma once

#include <QDialog>

namespace veltrim::ui {

// The quick decryption dialog, shown instead of the main window for a path with ".ciphered" in it.
class TForm2 : public QDialog {
    Q_OBJECT

public:
    explicit TForm2(QWidget* parent = nullptr);
};

extern TForm2* Form2;

} // namespace veltrim::ui
