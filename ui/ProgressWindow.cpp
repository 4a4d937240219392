/*
 * Shows how far file work has come and passes the user's wish to stop back to it. The callbacks
 * made here write to a mutex-guarded WorkProgress on the work's threads, while a timer copies its
 * state into m_shown and repaints the label and bar from that copy. Stopping goes the other way,
 * through an atomic flag that the callbacks read. For a single file, fileProgress or wipeProgress
 * must come before run, because begin clears the progress for a batch only.
 */
#include "ui/ProgressWindow.h"

#include "platform/Directory.h"
#include "ui/Background.h"
#include "ui/PathText.h"
#include "ui/Toolkit.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace veltrim::ui {

// begin takes the same non-recursive mutex, so it has to return before the lock is taken here. It
// clears the byte counters, and the assignment then clears the prefix and path, which begin leaves
// alone.
void WorkProgress::reset()
{
    begin(0, 0);
    const std::lock_guard lock(m_lock);
    m_state = {};
}

void WorkProgress::begin(std::size_t count, std::int64_t bytes)
{
    const std::lock_guard lock(m_lock);
    m_state.count = count;
    m_state.done = 0;
    m_state.fraction = 0;
    m_total = bytes;
    m_finished = 0;
    m_current = 0;
    m_currentSize = 0;
}

// The fraction is not recomputed here, so the bar stays put until bytes are written or a file
// finishes.
void WorkProgress::startFile(const QString& prefix, const QString& path, std::int64_t size)
{
    const std::lock_guard lock(m_lock);
    m_state.prefix = prefix;
    m_state.path = path;
    m_current = 0;
    m_currentSize = size;
    // A count of 0 is left only by reset or by a step without files, so a lone file needs a reset
    // first or it would join the previous count.
    if (m_state.count == 0) { // a single file, told of no step
        m_total = size;
        m_state.count = 1;
    }
}

// `written` is the file's running total, not an increment: it replaces m_current.
void WorkProgress::advanceFile(std::int64_t written)
{
    const std::lock_guard lock(m_lock);
    m_current = written;
    follow();
}

// The file's bytes move from m_current to m_finished; clearing m_current keeps them from being
// counted twice.
void WorkProgress::finishFile(std::int64_t size)
{
    const std::lock_guard lock(m_lock);
    m_finished += size;
    m_current = 0;
    m_currentSize = 0;
    ++m_state.done;
    follow();
}

// Call with m_lock held. For files of 100 and 300 bytes, the first finished and the second at 150,
// the files give (1 + 0.5) / 2 = 0.75, the bytes 250 / 400 = 0.625, and the fraction is 0.6875.
void WorkProgress::follow()
{
    if (m_state.count == 0) {
        m_state.fraction = 0;
        return;
    }
    // An empty file adds nothing until it is finished; the cap covers a file that outgrew the size
    // told at its start.
    const double ofFile =
        m_currentSize > 0 ? std::min(1.0, static_cast<double>(m_current) / static_cast<double>(m_currentSize)) : 0;
    const double files = (static_cast<double>(m_state.done) + ofFile) / static_cast<double>(m_state.count);
    // Files without bytes are all units of work.
    const double bytes =
        m_total > 0 ? static_cast<double>(m_finished + m_current) / static_cast<double>(m_total) : files;
    m_state.fraction = std::min(1.0, (files + bytes) / 2);
}

WorkProgress::State WorkProgress::state() const
{
    const std::lock_guard lock(m_lock);
    return m_state;
}

namespace {

constexpr int kBarSteps = 1000;
constexpr int kRefreshMs = 100;
// A single file that takes longer than this shows the window.
constexpr int kShowAfterMs = 400;

} // namespace

ProgressWindow::ProgressWindow(QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint)
    , m_text(new QLabel(this))
    , m_bar(new QProgressBar(this))
    , m_cancel(new QPushButton(QStringLiteral("Cancel"), this))
    , m_refresh(new QTimer(this))
    , m_showSoon(new QTimer(this))
{
    setObjectName(QStringLiteral("JvProgressDialog1"));

    auto* frame = new QFrame(this);
    frame->setFrameShape(QFrame::Panel);
    frame->setFrameShadow(QFrame::Raised);
    frame->setLineWidth(2);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(frame);

    m_text->setTextFormat(Qt::PlainText);
    m_text->setMinimumWidth(1);
    // The label's text has no say in the width, so a long path cannot widen the window.
    m_text->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    m_bar->setRange(0, kBarSteps);
    m_bar->setTextVisible(false);
    m_bar->setAccessibleName(QStringLiteral("Выполнено"));
    m_cancel->setObjectName(QStringLiteral("Cancel"));
    m_cancel->setAccessibleDescription(QStringLiteral("Остановить после текущего файла"));
    connect(m_cancel, &QPushButton::clicked, this, &ProgressWindow::cancel);

    auto* layout = new QVBoxLayout(frame);
    layout->addWidget(m_text);
    layout->addWidget(m_bar);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_cancel);
    buttons->addStretch();
    layout->addLayout(buttons);

    // 420 pixels at an 8-point font, wider with a larger one.
    const int width = std::max(420, fontMetrics().averageCharWidth() * 70);
    setFixedSize(width, std::max(110, sizeHint().height()));

    m_refresh->setInterval(kRefreshMs);
    connect(m_refresh, &QTimer::timeout, this, &ProgressWindow::refresh);
    m_showSoon->setSingleShot(true);
    m_showSoon->setInterval(kShowAfterMs);
    connect(m_showSoon, &QTimer::timeout, this, &ProgressWindow::showCentred);
}

// end must run on each way out, or the timers would go on and Cancel would still only ask for a
// stop. Both kinds of exception reach the caller; only a stop by the user hides the window first.
void ProgressWindow::run(const std::function<void()>& work, Work kind)
{
    begin(kind);
    try {
        RunKeepingPainted(work, this);
    } catch (const files::Stopped&) {
        end();
        hide();
        throw;
    } catch (...) {
        end();
        throw;
    }
    end();
    hide();
}

namespace {

// The operation's word before a path.
QString stepWord(files::Step step)
{
    switch (step) {
    case files::Step::Encrypt: return QStringLiteral("Шифрование ");
    case files::Step::Decrypt: return QStringLiteral("Расшифровка ");
    case files::Step::Wipe: break;
    }
    return QStringLiteral("Удаление ");
}

} // namespace

files::BatchEvents ProgressWindow::batchEvents()
{
    // Told on the batch's threads; the window reads them on this one.
    files::BatchEvents events;
    // The callbacks hold `this`, so the window must outlive the events. Each step's begin restarts
    // the count and the bar.
    events.begun = [this](files::Step, std::size_t count, std::int64_t bytes) { m_progress.begin(count, bytes); };
    events.started = [this](files::Step step, const std::string& path, std::size_t, std::size_t, std::int64_t size) {
        m_progress.startFile(stepWord(step), QString::fromStdString(path), size);
    };
    events.progressed = [this](std::int64_t written) { m_progress.advanceFile(written); };
    events.finished = [this](files::Step, std::int64_t size) { m_progress.finishFile(size); };
    events.stopping = [this] { return stopRequested(); };
    return events;
}

QString ProgressWindow::stoppedText(const QString& heading, const QString& doneWord) const
{
    const WorkProgress::State state = m_progress.state();
    return heading + QStringLiteral(". ") + doneWord + QStringLiteral(" файлов: ") + QString::number(state.done)
           + QStringLiteral(" из ") + QString::number(state.count);
}

// The reset brings the count to 0, which makes startFile treat the file as a step of its own. If
// no status is found the size is 0, and the bar then stays at 0 however much is written.
void ProgressWindow::startSingle(files::Step step, const std::string& path)
{
    const auto status = platform::StatusAt(path);
    m_progress.reset();
    m_progress.startFile(stepWord(step), QString::fromStdString(path), status ? status->identity.size : 0);
}

files::ProgressCallback ProgressWindow::fileProgress(files::Step step, const std::string& path)
{
    startSingle(step, path);
    // False asks the copy to stop; the flag is looked at only when the copy reports progress.
    return [this](std::int64_t written) {
        m_progress.advanceFile(written);
        return !m_stopRequested;
    };
}

files::WipeProgress ProgressWindow::wipeProgress(const std::string& path)
{
    startSingle(files::Step::Wipe, path);
    return [this](std::int64_t bytesOfFile) { m_progress.advanceFile(bytesOfFile); };
}

void ProgressWindow::begin(Work kind)
{
    // A single file's path and size are already recorded by now, and a reset would lose them.
    if (kind == Batch) {
        m_progress.reset();
    }
    m_shown = {};
    m_stopRequested = false;
    m_running = true;
    m_stoppable = kind != SingleWipe;
    m_cancel->setEnabled(m_stoppable);
    m_refresh->start();
    if (kind != Batch) {
        // A window left open by an earlier error goes away first; the timer brings it back if this
        // work lasts.
        hide();
        m_showSoon->start();
    } else {
        showCentred();
    }
}

void ProgressWindow::end()
{
    m_running = false;
    // Without this, work that ends early would still have the window pop up afterwards.
    m_showSoon->stop();
    m_refresh->stop();
    m_cancel->setEnabled(true);
    // The last tick may be up to 100 ms old, so the final state is fetched once more.
    refresh();
}

void ProgressWindow::requestStop()
{
    if (m_running && m_stoppable) {
        m_stopRequested = true;
        // Pressed once is enough: the files in hand are being finished.
        m_cancel->setEnabled(false);
    }
}

void ProgressWindow::cancel()
{
    if (m_running) {
        requestStop();
    } else {
        hide();
    }
}

void ProgressWindow::keyPressEvent(QKeyEvent* event)
{
    // Escape works even while the button is disabled, so requestStop checks m_stoppable itself.
    if (event->key() == Qt::Key_Escape) {
        cancel();
        return;
    }
    QWidget::keyPressEvent(event);
}

void ProgressWindow::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // Fits the path to the new width from the last copy, without fetching newer progress.
    m_text->setText(PrefixedPathLine(m_shown.prefix, m_shown.path, m_text->fontMetrics(), m_text->width()));
}

void ProgressWindow::refresh()
{
    m_shown = m_progress.state();
    m_bar->setValue(static_cast<int>(m_shown.fraction * kBarSteps));
    m_text->setToolTip(text());
    // A long path loses its middle: the operation's word and the file's name stay.
    m_text->setText(PrefixedPathLine(m_shown.prefix, m_shown.path, m_text->fontMetrics(), m_text->width()));
}

QString ProgressWindow::text() const
{
    return m_shown.prefix + m_shown.path;
}

void ProgressWindow::showCentred()
{
    hide();
    CentreOnScreen(this);
    refresh();
    show();
    raise();
    activateWindow();
    m_cancel->setFocus(Qt::OtherFocusReason);
}

} // namespace veltrim::ui
