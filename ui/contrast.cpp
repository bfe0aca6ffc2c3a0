// Contrast ratio and the nearest readable text colour.
#include "ui/contrast.h"

#include <QColor>
#include <cmath>

namespace haldrix::ui {
namespace {

double Linear(int channel) {
    const double c = channel / 255.0;
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

double Luminance(QRgb colour) {
    return 0.2126 * Linear(qRed(colour)) + 0.7152 * Linear(qGreen(colour)) + 0.0722 * Linear(qBlue(colour));
}

} // namespace

double ContrastRatio(QRgb first, QRgb second) {
    const double a = Luminance(first);
    const double b = Luminance(second);
    return (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05);
}

QRgb ReadableTextColour(QRgb wanted, QRgb background, double minimum) {
    if (ContrastRatio(wanted, background) >= minimum) {
        return wanted;
    }
    // Move the lightness away from the background's, one step at a time, hue kept.
    const bool darken = Luminance(background) > 0.18; // above the luminance where black and white tie
    const QColor start = QColor::fromRgb(wanted).toHsl();
    const float hue = start.hslHueF();
    const float saturation = start.hslSaturationF();
    float lightness = start.lightnessF();
    constexpr float kStep = 0.01F;
    while (darken ? lightness > 0.0F : lightness < 1.0F) {
        lightness = darken ? std::max(0.0F, lightness - kStep) : std::min(1.0F, lightness + kStep);
        const QRgb candidate = QColor::fromHslF(hue, saturation, lightness).rgb();
        if (ContrastRatio(candidate, background) >= minimum) {
            return candidate;
        }
    }
    return darken ? qRgb(0, 0, 0) : qRgb(255, 255, 255);
}

} // namespace haldrix::ui
