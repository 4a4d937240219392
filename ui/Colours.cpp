#include "ui/Colours.h"

#include <algorithm>
#include <cmath>

namespace veltrim::ui {

namespace {

double linear(double channel)
{
    return channel <= 0.04045 ? channel / 12.92 : std::pow((channel + 0.055) / 1.055, 2.4);
}

double luminance(const QColor& colour)
{
    const QColor rgb = colour.toRgb();
    return 0.2126 * linear(rgb.redF()) + 0.7152 * linear(rgb.greenF()) + 0.0722 * linear(rgb.blueF());
}

QColor withLightness(const QColor& colour, double lightness, double saturation = 1)
{
    const QColor hsl = colour.toHsl();
    // In the 8 bits per channel a style sheet or a pixel holds, so that the ratio is the one shown.
    return QColor(QColor::fromHslF(hsl.hslHueF(), static_cast<float>(hsl.hslSaturationF() * saturation),
                                   static_cast<float>(lightness))
                      .rgb());
}

// The lightness between `from` and `to` closest to `from` at which fits() holds; fits(to) is assumed.
template <typename Fits>
double closestLightness(double from, double to, Fits fits)
{
    for (int i = 0; i < 24; ++i) {
        const double middle = (from + to) / 2;
        if (fits(middle)) {
            to = middle;
        } else {
            from = middle;
        }
    }
    return to;
}

} // namespace

double ContrastRatio(const QColor& a, const QColor& b)
{
    const double la = luminance(a);
    const double lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QColor Readable(const QColor& wanted, const QColor& background, double ratio)
{
    return Readable(wanted, QList<QColor>{background}, ratio);
}

QColor Readable(const QColor& wanted, const QList<QColor>& backgrounds, double ratio)
{
    const auto leastContrast = [&](const QColor& colour) {
        double least = 21;
        for (const QColor& background : backgrounds) {
            least = std::min(least, ContrastRatio(colour, background));
        }
        return least;
    };
    if (leastContrast(wanted) >= ratio) {
        return wanted;
    }
    // Towards black on a light background, towards white on a dark one: the end that contrasts more.
    const double end = leastContrast(Qt::black) >= leastContrast(Qt::white) ? 0.0 : 1.0;
    const double lightness = closestLightness(
        wanted.toHsl().lightnessF(), end, [&](double l) { return leastContrast(withLightness(wanted, l)) >= ratio; });
    return withLightness(wanted, lightness);
}

QColor Faded(const QColor& colour, const QColor& background, double ratio)
{
    if (ContrastRatio(colour, background) <= ratio) {
        return colour;
    }
    constexpr double kGreyed = 0.4; // of the saturation
    const double lightness =
        closestLightness(background.toHsl().lightnessF(), colour.toHsl().lightnessF(), [&](double l) {
            return ContrastRatio(withLightness(colour, l, kGreyed), background) >= ratio;
        });
    return withLightness(colour, lightness, kGreyed);
}

} // namespace veltrim::ui
