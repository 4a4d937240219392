// What a window paints beneath a widget's text. A style draws a tab page's pane, a group's frame and
// a button's face in colours of its own, lighter or darker than the palette's: a text's colour is
// chosen against these, as they are on the screen.
#pragma once

#include <QColor>
#include <QImage>
#include <QList>
#include <QRect>
#include <QStyle>

class QPushButton;
class QWidget;

namespace veltrim::ui {

// `area` of `widget` as the widgets beneath it paint it, from the window down to the widget's parent:
// the widget itself and its children are left out.
QImage PaintedBeneath(QWidget* widget, const QRect& area);

// The colour most of the image's pixels have: the background of a box of text.
QColor CommonColour(const QImage& image);

// The background of `area` of `widget` (see PaintedBeneath).
QColor BackdropOf(QWidget* widget, const QRect& area);

// The colours of a push button's face inside its outline, as its style paints it in `state` (enabled,
// hovered, pressed) over what lies beneath it; the most common one first.
QList<QColor> FaceColours(QPushButton* button, QStyle::State state);

} // namespace veltrim::ui
