// The status bar panel with the shortened current file.
#include "ui/status_path_bar.h"

#include "ui/main_window_texts.h"

#include <QMouseEvent>

namespace haldrix {

StatusPathBar::StatusPathBar(QWidget* parent) : QLabel(parent) {
    setFrameStyle(QFrame::Panel | QFrame::Raised);
    setLineWidth(1);
    setIndent(2);
    setTextFormat(Qt::PlainText);
}

void StatusPathBar::ShowPath(const QString& path) {
    setText(ui::ShortenPathToWidth(path, fontMetrics(), ui::kStatusPathWidth));
}

void StatusPathBar::mousePressEvent(QMouseEvent* event) {
    QLabel::mousePressEvent(event);
    if (event->button() == Qt::LeftButton) {
        emit clicked();
    }
}

} // namespace haldrix
