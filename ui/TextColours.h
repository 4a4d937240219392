// The coloured texts of a window (captions, warnings, start buttons), each kept readable on what the
// window paints beneath it: a tab page's pane, a group's frame and a button's face are drawn by the
// style lighter or darker than the palette's window colour, on a dark theme far lighter.
#pragma once

#include <QColor>
#include <QRect>
#include <QString>

#include <vector>

class QGroupBox;
class QLabel;
class QPalette;
class QPushButton;
class QWidget;

namespace veltrim::ui {

// Where the style draws a group's caption, in the group's coordinates.
QRect GroupTitleRect(QGroupBox* box);

class TextColours {
public:
    void addTitle(QGroupBox* box, const QColor& wanted);
    void addText(QLabel* label, const QColor& wanted);
    // A disabled button's caption keeps its hue but fades: it would otherwise hide that the button
    // cannot be pressed.
    void addButton(QPushButton* button, const QColor& wanted);

    // Style rules that colour every text. A text shown at present is measured on the pixels beneath
    // it; one that is not (on a page behind another) keeps its last measure, or at first the guess
    // from `palette`, until it is shown.
    QString styleSheet(const QPalette& palette);
    // The palette or the style changed: every measure is taken again.
    void forget();

private:
    enum class Kind { Title, Text, Button };
    struct Text {
        QWidget* widget;
        Kind kind;
        QColor wanted;
        QColor colour;
        QColor disabled; // of a button
        bool measured = false;
    };

    void add(QWidget* widget, Kind kind, const QColor& wanted);
    static void measure(Text& text);
    static void guess(Text& text, const QPalette& palette);
    static QString rules(const Text& text);

    std::vector<Text> m_texts;
};

} // namespace veltrim::ui
