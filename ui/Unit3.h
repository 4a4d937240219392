#pragma once

#include <QDialog>

namespace veltrim::ui {

// The quick encryption dialog, shown instead of the main window for any other path.
class TForm3 : public QDialog {
    Q_OBJECT

public:
    explicit TForm3(QWidget* parent = nullptr);
};

extern TForm3* Form3;

} // namespace veltrim::ui
