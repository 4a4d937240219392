#include "ui/Backdrop.h"

#include <QPainter>
#include <QPushButton>
#include <QStyleOptionButton>
#include <QWidget>

#include <algorithm>
#include <map>
#include <vector>

namespace veltrim::ui {

namespace {

std::map<QRgb, int> countColours(const QImage& image)
{
    const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
    std::map<QRgb, int> counts;
    for (int y = 0; y < rgb.height(); ++y) {
        for (int x = 0; x < rgb.width(); ++x) {
            ++counts[rgb.pixel(x, y)];
        }
    }
    return counts;
}

// Inside a button's outline and the style's highlight lines along it.
constexpr int kFaceInset = 4;

} // namespace

QImage PaintedBeneath(QWidget* widget, const QRect& area)
{
    const qreal ratio = widget->devicePixelRatioF();
    QImage image((QSizeF(area.size()) * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::transparent);
    std::vector<QWidget*> beneath;
    for (QWidget* ancestor = widget; !ancestor->isWindow() && ancestor->parentWidget() != nullptr;) {
        ancestor = ancestor->parentWidget();
        beneath.push_back(ancestor);
    }
    QPainter painter(&image);
    for (auto it = beneath.rbegin(); it != beneath.rend(); ++it) {
        QWidget* ancestor = *it;
        // Only what each paints itself: a widget that fills no background lets the one below show.
        const QWidget::RenderFlags flags = ancestor->isWindow() || ancestor->autoFillBackground()
                                               ? QWidget::DrawWindowBackground
                                               : QWidget::RenderFlags();
        ancestor->render(&painter, QPoint(), QRegion(QRect(widget->mapTo(ancestor, area.topLeft()), area.size())),
                         flags);
    }
    return image;
}

QColor CommonColour(const QImage& image)
{
    const std::map<QRgb, int> counts = countColours(image);
    if (counts.empty()) {
        return {};
    }
    return QColor(std::max_element(counts.begin(), counts.end(), [](const auto& a, const auto& b) {
                      return a.second < b.second;
                  })->first);
}

QColor BackdropOf(QWidget* widget, const QRect& area)
{
    return CommonColour(PaintedBeneath(widget, area));
}

QList<QColor> FaceColours(QPushButton* button, QStyle::State state)
{
    QImage face = PaintedBeneath(button, button->rect());
    QStyleOptionButton option;
    option.initFrom(button);
    option.state = (option.state & ~(QStyle::State_Enabled | QStyle::State_MouseOver | QStyle::State_Sunken)) | state;
    if (!(state & QStyle::State_Sunken)) {
        option.state |= QStyle::State_Raised;
    }
    option.features = button->isDefault()     ? QStyleOptionButton::DefaultButton
                      : button->autoDefault() ? QStyleOptionButton::AutoDefaultButton
                                              : QStyleOptionButton::None;
    {
        QPainter painter(&face);
        button->style()->drawControl(QStyle::CE_PushButtonBevel, &option, &painter, button);
    }
    const qreal ratio = face.devicePixelRatio();
    const QRect inside = button->rect().adjusted(kFaceInset, kFaceInset, -kFaceInset, -kFaceInset);
    const QImage within = face.copy(QRectF(QPointF(inside.topLeft()) * ratio, QSizeF(inside.size()) * ratio).toRect());
    std::vector<std::pair<QRgb, int>> counts;
    for (const auto& count : countColours(within)) {
        counts.push_back(count);
    }
    std::stable_sort(counts.begin(), counts.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
    QList<QColor> colours;
    for (const auto& [pixel, count] : counts) {
        colours << QColor(pixel);
    }
    return colours;
}

} // namespace veltrim::ui
