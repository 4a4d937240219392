// The theme's icon where it has one, else an outline drawn at each size and pixel ratio.
#include "ui/PickerIcons.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace veltrim::ui {

namespace {

// A page with a folded corner, or a folder, as an outline in `colour`, `size` pixels square.
QPixmap drawnPicker(Picked picked, const QColor& colour, int size, qreal ratio)
{
    // The pixmap holds `size` times `ratio` device pixels, yet the painter below works in logical
    // ones: size 16 at ratio 2 is 32 pixels across, drawn as if 16.
    QPixmap pixmap(QSize(size, size) * ratio);
    pixmap.setDevicePixelRatio(ratio);
    // A new pixmap's pixels are undefined until they are filled.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    // Both outlines are laid out on a 16 by 16 grid. At size 32 the factor is 2, so x = 12.5 lands
    // at 25 and the 1.4 pen is 2.8 wide.
    painter.scale(size / 16.0, size / 16.0);
    painter.setPen(QPen(colour, 1.4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    QPainterPath path;
    if (picked == Picked::File) {
        path.moveTo(3.5, 1.5);
        path.lineTo(9.5, 1.5);
        path.lineTo(12.5, 4.5);
        path.lineTo(12.5, 14.5);
        path.lineTo(3.5, 14.5);
        path.closeSubpath();
        path.moveTo(9.5, 1.5);
        path.lineTo(9.5, 4.5);
        path.lineTo(12.5, 4.5);
    } else {
        path.moveTo(1.5, 3.5);
        path.lineTo(6, 3.5);
        path.lineTo(7.5, 5);
        path.lineTo(14.5, 5);
        path.lineTo(14.5, 13.5);
        path.lineTo(1.5, 13.5);
        path.closeSubpath();
        path.moveTo(1.5, 7);
        path.lineTo(14.5, 7);
    }
    painter.drawPath(path);
    return pixmap;
}

} // namespace

QIcon PickerIcon(Picked picked, const QPalette& palette)
{
    const QIcon themed =
        QIcon::fromTheme(picked == Picked::File ? QStringLiteral("document-open") : QStringLiteral("folder-open"));
    // A theme's icon is returned as it is, without the palette's colours.
    if (!themed.isNull()) {
        return themed;
    }
    QIcon icon;
    // The colours are fixed here, so a changed palette needs a new icon from another call.
    for (const qreal ratio : {1.0, 2.0}) {
        for (const int size : {16, 22, 32}) {
            icon.addPixmap(drawnPicker(picked, palette.color(QPalette::Active, QPalette::Text), size, ratio));
            icon.addPixmap(drawnPicker(picked, palette.color(QPalette::Disabled, QPalette::Text), size, ratio),
                           QIcon::Disabled);
        }
    }
    return icon;
}

} // namespace veltrim::ui
