// The "History" window: the program's change log, read-only but selectable, always on top.
//
// Use from the main window: "History" calls ShowHistory(); a hand-off calls close() when visible.
#pragma once

#include <QWidget>
#include <array>
#include <string_view>

class QPlainTextEdit;

namespace haldrix {

// The change log, line by line.
extern const std::array<std::string_view, 8> ChangeLogLines;

class TForm_Changes : public QWidget {
    Q_OBJECT
  public:
    explicit TForm_Changes(QWidget* parent = nullptr);

    // Shows the window (centred on the screen the first time) or brings it to the front.
    void ShowHistory();
    // Memo_Changes, made once: on the first showing (until then it is null).
    void EnsureBuilt();
    void setVisible(bool visible) override;

    QPlainTextEdit* Memo_Changes = nullptr;

  protected:
    void keyPressEvent(QKeyEvent* event) override;

  private:
    bool shownBefore_ = false;
};

} // namespace haldrix
