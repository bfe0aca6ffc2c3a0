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
    // suffix (", 1536 bytes") follows the path and is never shortened.
    void ShowPath(const QString& path, const QString& suffix = {});
    // A text that is not a path ("no file loaded"), shown as it is.
    void ShowText(const QString& text);
    int UsableWidth() const;

  signals:
    void clicked();

  protected:
    void mousePressEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

  private:
    QString path_;
    QString suffix_;
};

} // namespace haldrix
