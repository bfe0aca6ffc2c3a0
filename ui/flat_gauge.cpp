// The main window's progress bar, drawn by itself (ui/flat_gauge.h).
#include "ui/flat_gauge.h"

#include <QPainter>
#include <algorithm>

namespace haldrix::ui {
namespace {

// Paints the progress bar in three layers, each over the last: the frame colour everywhere, the
// inside one pixel in, then the bar from the left.
constexpr QRgb kFrame = 0x808080;
constexpr QRgb kInside = 0xFFFFFF;
constexpr QRgb kBar = 0x00FF00;

} // namespace

FlatGauge::FlatGauge(QWidget* parent) : QProgressBar(parent) {
    setTextVisible(false);
}

void FlatGauge::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QRect whole = rect();
    painter.fillRect(whole, QColor::fromRgb(kFrame));
    const QRect inside = whole.adjusted(1, 1, -1, -1);
    painter.fillRect(inside, QColor::fromRgb(kInside));
    // Widened before subtracting, so extreme int ranges cannot overflow.
    const qint64 span = qint64(maximum()) - minimum();
    const qint64 done = qint64(value()) - minimum();
    // Also keeps an empty range from dividing by zero below.
    if (span <= 0 || done <= 0 || inside.width() <= 0) {
        return;
    }
    // Rounds down: 198 pixels at 65536 of 262144 give 49.
    const qint64 width = std::min<qint64>(inside.width(), inside.width() * done / span);
    painter.fillRect(QRect(inside.left(), inside.top(), static_cast<int>(width), inside.height()),
                     QColor::fromRgb(kBar));
}

} // namespace haldrix::ui
