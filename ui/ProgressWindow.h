#pragma once

#include "files/Batch.h"
#include "files/CipherFile.h"

#include <QString>
#include <QWidget>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>

class QLabel;
class QProgressBar;
class QPushButton;
class QTimer;

namespace veltrim::ui {

// How far the work under way has come, told by the thread that does it and read by the window. Half
// the bar is the files, each one unit of work, and half their bytes: it moves through many small
// files even beside a large one that holds nearly every byte, and through that large one too.
class WorkProgress {
public:
    // Nothing done yet, no file in hand.
    void reset();
    // A step over `count` files of `bytes` in all; the files of an earlier step no longer count.
    void begin(std::size_t count, std::int64_t bytes);
    // A file's step begins; `prefix` is the operation's word.
    void startFile(const QString& prefix, const QString& path, std::int64_t size);
    void advanceFile(std::int64_t written);
    void finishFile(std::int64_t size);

    struct State {
        QString prefix;
        QString path;
        double fraction = 0; // of the step, 0 to 1
        std::size_t done = 0; // files of the step finished
        std::size_t count = 0;
    };
    State state() const;

private:
    void follow(); // the fraction, from the files and bytes done

    mutable std::mutex m_lock;
    State m_state;
    std::int64_t m_total = 0; // bytes of the step
    std::int64_t m_finished = 0; // bytes of the files finished
    std::int64_t m_current = 0; // bytes written of the file copied alone
    std::int64_t m_currentSize = 0;
};

// The modeless progress window of batches: one line of text above a bar, and "Cancel". It has no title
// bar and is centred on the screen. While work runs, Cancel (and Escape) asks it to stop after the file
// in hand; otherwise it closes the window. Its size follows the font.
class ProgressWindow : public QWidget {
    Q_OBJECT

public:
    explicit ProgressWindow(QWidget* parent = nullptr);

    enum Work {
        Batch, // shown at once
        SingleFile, // shown only if it lasts
        SingleWipe, // shown only if it lasts; a wipe begun is finished, so Cancel is not offered
    };
    // Runs work on a worker thread with this window, whose Cancel stays usable meanwhile (see
    // RunKeepingPainted). After an error the window stays, showing where the work stopped; otherwise
    // it is hidden.
    void run(const std::function<void()>& work, Work kind = Batch);
    // Tells of one file's step and returns the callback that moves the bar and stops the copy when the
    // user asks.
    files::ProgressCallback fileProgress(files::Step step, const std::string& path);
    // The events by which a batch moves this window and learns that the user asked it to stop.
    files::BatchEvents batchEvents();
    // "<heading>. <doneWord> файлов: N из M", of the step this window followed last.
    QString stoppedText(const QString& heading, const QString& doneWord) const;
    // The same for one file's wipe, which is never stopped within.
    files::WipeProgress wipeProgress(const std::string& path);

    // Work begins: resets any request to stop, and for a batch the progress (a single file's step was
    // told already). The window shows at once for a batch, otherwise only if the work is still running
    // a moment later.
    void begin(Work kind = Batch);
    // Work has ended: the window shows where it stopped; the caller hides it when that is of no use.
    void end();

    WorkProgress& progress() { return m_progress; }
    // Asked from the threads of the work.
    bool stopRequested() const { return m_stopRequested; }
    void requestStop();

    QString text() const; // the operation's word and the whole path

    // Shows the window centred on the screen, replacing one left over from an earlier batch.
    void showCentred();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void cancel();
    void refresh();
    // The progress of one file's step about to begin, of the file's present size.
    void startSingle(files::Step step, const std::string& path);

    WorkProgress m_progress;
    WorkProgress::State m_shown;
    std::atomic<bool> m_stopRequested{false};
    bool m_running = false;
    bool m_stoppable = true;
    QLabel* m_text;
    QProgressBar* m_bar;
    QPushButton* m_cancel;
    QTimer* m_refresh;
    QTimer* m_showSoon;
};

} // namespace veltrim::ui
