/*
 * Shows an estimate of the typed password's strength as a bar and a line, and asks before going on
 * with a weak one. Every text change in the followed field runs judge, which refreshes the widgets
 * together with the stored verdict and guess time. GoOnWithAWeakPassword reads only that stored
 * state, so the meter it gets must follow the field whose password is about to be used.
 */
#include "ui/StrengthMeter.h"

#include "platform/SecureZero.h"
#include "strength/PasswordStrength.h"
#include "ui/MessageBoxes.h"

#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QVBoxLayout>

#include <algorithm>

namespace veltrim::ui {

namespace {

// The bar is full at this many bits: beyond it a password holds far longer than a lifetime.
constexpr int kFullBits = 100;

} // namespace

StrengthMeter::StrengthMeter(const QString& name, QLineEdit* password, QWidget* parent)
    : QWidget(parent)
    , m_bar(new QProgressBar(this))
    , m_line(new QLabel(this))
{
    setObjectName(name);
    m_bar->setObjectName(name + QStringLiteral("Bar"));
    m_line->setObjectName(name + QStringLiteral("Line"));
    m_bar->setRange(0, kFullBits);
    m_bar->setTextVisible(false);
    m_bar->setMaximumHeight(fontMetrics().height() / 2 + 2);
    m_bar->setAccessibleName(QStringLiteral("Надёжность пароля"));
    // The line keeps its room while the password is empty, so that nothing moves as typing begins.
    m_line->setMinimumHeight(fontMetrics().lineSpacing());
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    layout->addWidget(m_bar);
    layout->addWidget(m_line);
    connect(password, &QLineEdit::textChanged, this, &StrengthMeter::judge);
    // The signal reports only later changes, so text already in the field is judged here once.
    judge(password->text());
}

void StrengthMeter::judge(const QString& password)
{
    if (password.isEmpty()) {
        // An empty field counts as not weak, so GoOnWithAWeakPassword lets it pass without a
        // question.
        m_weak = false;
        m_guessTime.clear();
        m_bar->setValue(0);
        m_line->clear();
        m_bar->setAccessibleDescription(QString());
        return;
    }
    QByteArray typed = password.toUtf8();
    const strength::Estimate estimate = strength::EstimatePassword(std::string_view(typed.data(), typed.size()));
    // The estimate reads this buffer through a view, so the overwrite has to come after
    // EstimatePassword returns.
    platform::SecureZero(typed.data(), static_cast<std::size_t>(typed.size()));
    m_weak = estimate.weak();
    m_guessTime = QString::fromStdString(strength::GuessTimeText(estimate));
    // QProgressBar ignores a value outside its range, so without the clamp an estimate of 140 bits
    // would leave the bar at its previous position instead of at 100.
    m_bar->setValue(std::clamp(static_cast<int>(estimate.bits), 0, kFullBits));
    // One short line, which the password's group has room for: "Слабый пароль: подбирается …".
    const QString line = QString::fromStdString(strength::LevelText(estimate) + " пароль: подбирается "
                                                + strength::GuessSpanText(estimate) + ".");
    m_line->setText(line);
    m_bar->setAccessibleDescription(QString::fromStdString(strength::EstimateText(estimate)));
}

bool GoOnWithAWeakPassword(QWidget* parent, const StrengthMeter& meter, bool oneFile)
{
    if (!meter.weak()) {
        return true;
    }
    return AskKeepingByDefault(parent,
                               QStringLiteral("Пароль слабый: ") + meter.guessTime()
                                   + (oneFile ? QStringLiteral(". Всё равно зашифровать и удалить исходный файл?")
                                              : QStringLiteral(". Всё равно зашифровать и удалить исходные файлы?")));
}

} // namespace veltrim::ui
