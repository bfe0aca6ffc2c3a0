// The stored window place, moved back onto the screens when it would hide the window.
#include "ui/window_placement.h"

#include <QGuiApplication>
#include <QRegion>
#include <QScreen>
#include <QWidget>
#include <algorithm>
#include <limits>

namespace haldrix::ui {
namespace {

// The nearest top-left on `screen` where the frame shows whole (or, when it is larger,
// where its top-left part shows).
QPoint ClampInto(const QRect& frame, const QRect& screen) {
    const int left = std::max(screen.left(), std::min(frame.left(), screen.right() + 1 - frame.width()));
    const int top = std::max(screen.top(), std::min(frame.top(), screen.bottom() + 1 - frame.height()));
    return {left, top};
}

} // namespace

QPoint PlaceOnScreens(const QRect& frame, const QList<QRect>& screens) {
    QRegion covered;
    for (const QRect& screen : screens) {
        covered += screen;
    }
    if (screens.isEmpty() || QRegion(frame).subtracted(covered).isEmpty()) {
        return frame.topLeft();
    }
    QPoint best = frame.topLeft();
    long long bestDistance = std::numeric_limits<long long>::max();
    for (const QRect& screen : screens) {
        if (screen.isEmpty()) {
            continue;
        }
        const QPoint place = ClampInto(frame, screen);
        const long long dx = place.x() - frame.left();
        const long long dy = place.y() - frame.top();
        const long long distance = dx * dx + dy * dy;
        if (distance < bestDistance) {
            bestDistance = distance;
            best = place;
        }
    }
    return best;
}

void OpenAboveProgram(QWidget& dialog, const QWidget* anchor) {
    if (!dialog.windowFlags().testFlag(Qt::WindowStaysOnTopHint)) {
        dialog.setWindowFlag(Qt::WindowStaysOnTopHint, true);
    }
    // A dialog with a parent is centred on it by the toolkit, once its size is final.
    if (anchor == nullptr || !anchor->isVisible() || dialog.parentWidget() != nullptr) {
        return;
    }
    dialog.ensurePolished();
    dialog.adjustSize();
    const QRect frame = anchor->frameGeometry();
    const QPoint centred = frame.center() - QPoint(dialog.width() / 2, dialog.height() / 2);
    QList<QRect> screens;
    for (const QScreen* screen : QGuiApplication::screens()) {
        screens << screen->availableGeometry();
    }
    dialog.move(PlaceOnScreens(QRect(centred, dialog.size()), screens)); // whole on a screen
}

} // namespace haldrix::ui
