// Colours that stay readable on the user's palette, light or dark.
#pragma once

#include <QColor>
#include <QList>

namespace veltrim::ui {

// The contrast ratio of two colours as the accessibility guidelines define it (WCAG 2): from 1 (the
// same luminance) to 21 (black on white).
double ContrastRatio(const QColor& a, const QColor& b);

// `wanted` with its hue and saturation, its lightness moved away from `background` just as far as
// needed to reach `ratio` against it (darker on a light background, lighter on a dark one).
QColor Readable(const QColor& wanted, const QColor& background, double ratio = 4.5);
// The same against every colour of `backgrounds` (a gradient, the faces of a button's states).
QColor Readable(const QColor& wanted, const QList<QColor>& backgrounds, double ratio = 4.5);

// `colour` moved towards `background` until their contrast is `ratio`: a disabled control's look,
// of the same hue but plainly fainter.
QColor Faded(const QColor& colour, const QColor& background, double ratio = 2.0);

} // namespace veltrim::ui
