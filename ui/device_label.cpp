// The device label's text colour, kept readable on every style.
#include "ui/device_label.h"

#include "ui/contrast.h"

#include <QEvent>
#include <QPalette>

namespace haldrix {

void DeviceLabel::SetTextColour(QRgb wanted) {
    wanted_ = wanted;
    Recolour();
}

void DeviceLabel::changeEvent(QEvent* event) {
    QLabel::changeEvent(event);
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange) {
        Recolour();
    }
}

void DeviceLabel::Recolour() {
    if (!wanted_) {
        return;
    }
    // The label draws no background of its own: the panel's colour is its Window role.
    const QRgb shown = ui::ReadableTextColour(*wanted_, palette().color(QPalette::Window).rgb());
    if (palette().color(QPalette::WindowText).rgb() == shown) {
        return; // also ends the palette change that the line below causes
    }
    QPalette changed = palette();
    changed.setColor(QPalette::WindowText, QColor::fromRgb(shown));
    setPalette(changed);
}

} // namespace haldrix
