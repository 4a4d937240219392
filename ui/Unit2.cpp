#include "ui/Unit2.h"

namespace veltrim::ui {

TForm2* Form2 = nullptr;

TForm2::TForm2(QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("Form2"));
    setWindowTitle(QStringLiteral("Вельтрим. Расшифровка"));
    setFixedSize(319, 170);
}

} // namespace veltrim::ui
