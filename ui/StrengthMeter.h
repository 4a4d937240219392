// How long the password being typed would hold against a guesser: a bar and one line under the
// password fields, updated with every key. A weak password is told, never refused.
#pragma once

#include <QWidget>

class QLabel;
class QLineEdit;
class QProgressBar;

namespace veltrim::ui {

class StrengthMeter : public QWidget {
    Q_OBJECT

public:
    // Follows `password` as it is typed.
    StrengthMeter(const QString& name, QLineEdit* password, QWidget* parent);

    // Whether the password as it stands now is weak (found within a day), and the words that say how
    // long it holds.
    bool weak() const { return m_weak; }
    QString guessTime() const { return m_guessTime; }

private:
    void judge(const QString& password);

    QProgressBar* m_bar;
    QLabel* m_line;
    bool m_weak = false;
    QString m_guessTime;
};

// Before sources are destroyed with a weak password: the question, No by default. True to go on.
bool GoOnWithAWeakPassword(QWidget* parent, const StrengthMeter& meter, bool oneFile);

} // namespace veltrim::ui
