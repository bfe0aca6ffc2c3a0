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
    // Shows path shortened to the width the text has inside the frame, indent and
    // margins (again whenever the bar is resized).
    void ShowPath(const QString& path);
    int UsableWidth() const;

  signals:
    void clicked();

  protected:
    void mousePressEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

  private:
    QString path_;
};

} // namespace haldrix
