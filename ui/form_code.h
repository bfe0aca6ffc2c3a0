// The memory dump window "Program Memory Dump - Read Only": the code image its creator
// gives it as sixteen bytes a line, a scroll bar, and the "Erase" and "Randomise" buttons,
// which act on that image.
//
// Use from the main window:
//   the CODE button:   hide() when visible, else show().
//   after a load:      if (isVisible()) RefreshDumpHeader();
//   closing:           connect closing() to WriteRecentAndPositions; close() it when visible.
// Scrolling (scroll bar steps, wheel, keys on the scroll bar) posts one coalesced redraw
// message to the window; dragging the thumb redraws only when the thumb is released.
#pragma once

#include "image/code_buffer.h"

#include <QWidget>
#include <cstdint>

class QLabel;
class QPainter;
class QWheelEvent;
class QPushButton;
class QScrollBar;

namespace haldrix {

class TForm_CODE : public QWidget {
    Q_OBJECT
  public:
    // image is the one the dump shows and its buttons change; it must outlive the window.
    // linesPerPage <= 0: chosen from the height of the primary screen.
    explicit TForm_CODE(CodeImage& image, QWidget* parent = nullptr, int linesPerPage = 0);

    // The stylesheet and the sizes from the fonts, made once: on the first showing, or
    // before then for a caller that reads the sizes.
    void EnsureBuilt();
    void setVisible(bool visible) override;
    // Repaints the dump now and sets the header text.
    void RefreshDumpHeader();

    int LinesPerPageShown() const { return linesPerPage_; }
    // The first line shown.
    int ScrollPosition() const;
    // Paints the visible lines (the paint box's paint handler).
    void PaintDump(QPainter& painter);
    // Redraws posted and not yet handled.
    int PendingRedraws() const { return pendingRedraw_ ? 1 : 0; }
    int RedrawCount() const { return redraws_; }

    QWidget* TopPanel = nullptr;
    QLabel* HeaderLabel = nullptr;
    QPushButton* SpeedButton_BufferRandom = nullptr;
    QPushButton* SpeedButton_BufferErase = nullptr;
    QWidget* PaintBox = nullptr; // draws the lines (PaintDump)
    QScrollBar* ScrollBar_V = nullptr;

  signals:
    // The window is closing (hidden): the main window writes the recent files and positions.
    void closing();
    // Erase or Randomise replaced the code buffer.
    void bufferEdited();

  protected:
    bool event(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void FirstActivation();
    void ScrollBar_VScroll(int action);
    bool FormMouseWheel(QWheelEvent* event);
    void PostRedraw();
    void SpeedButton_BufferEraseClick();
    void SpeedButton_BufferRandomClick();
    void FocusScrollBar();

    CodeImage& image_;
    int linesPerPage_ = 0;
    int lineHeight_ = 0;
    int buttonWidth_ = 0; // of Randomise and Erase
    bool built_ = false;  // EnsureBuilt has run
    bool activated_ = false;
    bool pendingRedraw_ = false;
    int redraws_ = 0;
};

} // namespace haldrix
