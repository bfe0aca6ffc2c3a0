// The main window's progress bar: a grey frame, white inside and a green bar, the same in
// every style (drawn here, without a style sheet, so no style sheet machinery loads at start).
#pragma once

#include <QProgressBar>

namespace haldrix::ui {

class FlatGauge final : public QProgressBar {
  public:
    explicit FlatGauge(QWidget* parent = nullptr);

  protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace haldrix::ui
