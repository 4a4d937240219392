#include "ui/PathText.h"

#include "platform/Paths.h"

#include <QFontMetrics>

#include <functional>

namespace veltrim::ui {

namespace {

// The last separator at or before `at`, or -1.
qsizetype lastSeparator(const QString& text, qsizetype at)
{
    while (at >= 0 && !platform::IsPathSeparator(text[at].unicode())) {
        --at;
    }
    return at;
}

// Where a line may end after `at`: after a separator or a blank.
bool breaksAfter(QChar c)
{
    return platform::IsPathSeparator(c.unicode()) || c == u' ';
}

// Where the line that starts at `from` ends: as many characters as fit, but after the last separator
// or blank among them, so that no word is cut where the line has a place to break.
qsizetype lineEnd(const QString& text, qsizetype from, const QFontMetrics& metrics, int width)
{
    // Whole characters only: a surrogate pair stays together.
    const auto after = [&](qsizetype at) { return at + (text[at].isHighSurrogate() && at + 1 < text.size() ? 2 : 1); };
    qsizetype end = after(from);
    while (end < text.size()) {
        const qsizetype next = after(end);
        if (metrics.horizontalAdvance(text.mid(from, next - from)) > width) {
            break;
        }
        end = next;
    }
    if (end < text.size() && !breaksAfter(text[end - 1])) {
        for (qsizetype at = end - 2; at >= from; --at) {
            if (breaksAfter(text[at])) {
                return at + 1;
            }
        }
    }
    return end;
}

QStringList wrapped(const QString& text, const QFontMetrics& metrics, int width)
{
    QStringList lines;
    for (qsizetype from = 0; from < text.size();) {
        const qsizetype end = lineEnd(text, from, metrics, width);
        lines << text.mid(from, end - from);
        from = end;
    }
    return lines;
}

// The least `count` for which fits(count) holds, searching [low, high]; fits(high) is assumed.
qsizetype leastFitting(qsizetype low, qsizetype high, const std::function<bool(qsizetype)>& fits)
{
    while (low < high) {
        const qsizetype middle = low + (high - low) / 2;
        if (fits(middle)) {
            high = middle;
        } else {
            low = middle + 1;
        }
    }
    return high;
}

} // namespace

QStringList PathLines(const QString& path, const QFontMetrics& metrics, int width, int maxLines)
{
    const auto fits = [&](const QString& text) { return wrapped(text, metrics, width).size() <= maxLines; };
    if (fits(path)) {
        return wrapped(path, metrics, width);
    }
    const QString mark = QStringLiteral("…");
    const qsizetype nameStart = lastSeparator(path, path.size() - 1) + 1;
    if (nameStart > 0 && fits(mark + path.mid(nameStart))) {
        // The whole name and as much of the path's start as the lines still hold.
        const qsizetype cut = leastFitting(0, nameStart, [&](qsizetype removed) {
            return fits(path.left(nameStart - removed) + mark + path.mid(nameStart));
        });
        return wrapped(path.left(nameStart - cut) + mark + path.mid(nameStart), metrics, width);
    }
    // The name alone is too long: its end.
    const qsizetype start = leastFitting(0, path.size(), [&](qsizetype from) { return fits(mark + path.mid(from)); });
    return wrapped(mark + path.mid(start), metrics, width);
}

QString PrefixedPathLine(const QString& prefix, const QString& path, const QFontMetrics& metrics, int width)
{
    const QStringList line = PathLines(path, metrics, std::max(1, width - metrics.horizontalAdvance(prefix)), 1);
    return prefix + line.value(0);
}

} // namespace veltrim::ui
