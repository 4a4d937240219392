#include "ui/Unit3.h"

namespace veltrim::ui {

TForm3* Form3 = nullptr;

TForm3::TForm3(QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("Form3"));
    setWindowTitle(QStringLiteral("Вельтрим. Шифрование"));
}

} // namespace veltrim::ui
