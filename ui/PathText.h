// Paths shown in the width a window gives them.
#pragma once

#include <QStringList>

class QFontMetrics;

namespace veltrim::ui {

// A path broken into at most `maxLines` lines of `width` pixels, each ending after a separator or a
// blank where it has one. A path too long for that loses characters in the middle, marked by "…", so
// that its file name stays whole at the end (its end at least, when the name alone is longer than all
// the lines).
QStringList PathLines(const QString& path, const QFontMetrics& metrics, int width, int maxLines);

// `prefix` (an operation's word) and `path` on one line of `width` pixels: the word stays whole, and
// the path loses characters before its file name first (see PathLines).
QString PrefixedPathLine(const QString& prefix, const QString& path, const QFontMetrics& metrics, int width);

} // namespace veltrim::ui
