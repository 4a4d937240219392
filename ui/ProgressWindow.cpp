#include "ui/ProgressWindow.h"

#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

namespace veltrim::ui {

ProgressWindow::ProgressWindow(QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint)
    , m_text(new QLabel(this))
    , m_bar(new QProgressBar(this))
{
    setObjectName(QStringLiteral("JvProgressDialog1"));
    setFixedSize(420, 110);

    auto* frame = new QFrame(this);
    frame->setFrameShape(QFrame::Panel);
    frame->setFrameShadow(QFrame::Raised);
    frame->setLineWidth(2);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(frame);

    m_text->setTextFormat(Qt::PlainText);
    m_text->setMinimumWidth(1);
    m_bar->setMinimum(0);
    m_bar->setTextVisible(false);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), frame);
    connect(cancel, &QPushButton::clicked, this, &QWidget::hide);

    auto* layout = new QVBoxLayout(frame);
    layout->addWidget(m_text);
    layout->addWidget(m_bar);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(cancel);
    buttons->addStretch();
    layout->addLayout(buttons);
}

void ProgressWindow::setMaximum(int maximum)
{
    m_bar->setMaximum(maximum);
    if (isVisible()) {
        repaint();
    }
}

void ProgressWindow::setPosition(int position)
{
    m_bar->setValue(position);
    if (isVisible()) {
        m_bar->repaint();
    }
}

void ProgressWindow::setText(const QString& text)
{
    m_fullText = text;
    m_text->setToolTip(text);
    // A long path is cut at its start, where it matters least.
    m_text->setText(m_text->fontMetrics().elidedText(text, Qt::ElideLeft, m_text->width()));
    if (isVisible()) {
        m_text->repaint();
    }
}

QString ProgressWindow::text() const
{
    return m_fullText;
}

int ProgressWindow::position() const
{
    return m_bar->value();
}

int ProgressWindow::maximum() const
{
    return m_bar->maximum();
}

void ProgressWindow::showCentred()
{
    hide();
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        move(screen->availableGeometry().center() - rect().center());
    }
    show();
    raise();
    // Lay out before the first text is elided against the label's real width.
    setText(m_fullText);
}

} // namespace veltrim::ui
