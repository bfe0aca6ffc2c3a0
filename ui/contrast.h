// Text contrast: the contrast ratio of two colours as the web's accessibility guidelines
// define it, and the nearest colour of a wanted hue that reads on a background.
#pragma once

#include <QRgb>

namespace haldrix::ui {

// Text needs at least this ratio against what lies behind it (the window's texts are all
// below 18.66 px bold, so none counts as large text).
inline constexpr double kTextContrast = 4.5;
// Large text (18.66 px bold, 24 px regular and more) needs this.
inline constexpr double kLargeTextContrast = 3.0;

// (L1 + 0.05) / (L2 + 0.05) of the relative luminances, the lighter one on top: 1 for
// equal colours, 21 for black on white. Alpha is ignored.
double ContrastRatio(QRgb first, QRgb second);

// The wanted colour when it reaches `minimum` against the background; otherwise the
// nearest colour of the same hue and saturation - darker on a light background, lighter
// on a dark one - that does (black or white at the very end).
QRgb ReadableTextColour(QRgb wanted, QRgb background, double minimum = kTextContrast);

} // namespace haldrix::ui
