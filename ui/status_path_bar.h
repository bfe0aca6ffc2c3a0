// The main window's status bar: one panel, drawn as a button, that shows a file path
// shortened to the panel's width; a mouse press anywhere on it emits clicked().
#pragma once

#include <QLabel>
#include <QString>

namespace haldrix {

class StatusPathBar : public QLabel {
    Q_OBJECT
  public:
    explicit StatusPathBar(QWidget* parent = nullptr);
    // Shows path shortened to kStatusPathWidth pixels of the bar's font.
    void ShowPath(const QString& path);

  signals:
    void clicked();

  protected:
    void mousePressEvent(QMouseEvent* event) override;
};

} // namespace haldrix
