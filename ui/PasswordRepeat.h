// Work that may destroy the only plain copy starts only from a password typed twice alike: the format
// has no check value, so a typo would be found only when nothing opens the copy any more.
#pragma once

class QLineEdit;
class QWidget;

namespace veltrim::ui {

// Whether the work may start: the repeat agrees with the password wherever it is filled, and is filled
// where `required`. Otherwise the window says what is wrong, and the focus goes to the repeat with its
// text selected, ready to be typed again.
bool RepeatAgrees(QWidget* window, const QLineEdit* password, QLineEdit* repeat, bool required);

} // namespace veltrim::ui
