#pragma once

#include <QWidget>

class QLabel;
class QProgressBar;

namespace veltrim::ui {

// The modeless progress window of batches: one line of text above a bar, and "Cancel", which closes
// it. It has no title bar and is centred on the screen.
class ProgressWindow : public QWidget {
    Q_OBJECT

public:
    explicit ProgressWindow(QWidget* parent = nullptr);

    // Each of these repaints at once when the window is on screen.
    void setMaximum(int maximum);
    void setPosition(int position);
    void setText(const QString& text);

    QString text() const;
    int position() const;
    int maximum() const;

    // Shows the window centred on the screen, replacing one left over from an earlier batch.
    void showCentred();

private:
    QString m_fullText;
    QLabel* m_text;
    QProgressBar* m_bar;
};

} // namespace veltrim::ui
