// The main window's device label: its text keeps the colour the operations give it where
// that colour reads on the panel behind it, and otherwise takes the nearest colour of the
// same hue that does (contrast at least 4.5:1, checked again whenever the style changes).
#pragma once

#include <QLabel>
#include <QRgb>
#include <optional>

namespace haldrix {

class DeviceLabel : public QLabel {
    Q_OBJECT
  public:
    using QLabel::QLabel;
    // The colour asked for; what is drawn is ReadableTextColour of it on the panel.
    void SetTextColour(QRgb wanted);
    std::optional<QRgb> WantedColour() const { return wanted_; }

  protected:
    void changeEvent(QEvent* event) override;

  private:
    void Recolour();
    std::optional<QRgb> wanted_;
};

} // namespace haldrix
