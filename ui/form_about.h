// The About window: a borderless 532 x 312 picture, always on top, closed by a click or Escape.
//
// Use from the main window: "About" calls ShowCentred(); a hand-off calls close() when visible.
#pragma once

#include <QWidget>

class QLabel;

namespace haldrix {

inline constexpr int AboutWidth = 532;
inline constexpr int AboutHeight = 312;

// The picture the window shows, drawn by the program at a device pixel ratio: 532 x 312
// logical pixels, (532 x 312) * ratio real ones, so it is sharp on a scaled screen.
class QPixmap AboutPicture(qreal devicePixelRatio = 1.0);

class TForm_About : public QWidget {
    Q_OBJECT
  public:
    explicit TForm_About(QWidget* parent = nullptr);

    // Centres the window on the primary screen ((screen - window) div 2, negative when the
    // screen is smaller) and shows it, or brings it to the front when it is already shown.
    void ShowCentred();

    QLabel* AdvPicture1 = nullptr; // holds the picture from the first showing on

  protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void DrawForScreen(); // again when the window's pixel ratio is not the picture's
};

} // namespace haldrix
