// The status bar panel with the shortened current file.
#include "ui/status_path_bar.h"

#include "ui/main_window_texts.h"

#include <QMouseEvent>
#include <QResizeEvent>
#include <algorithm>

namespace haldrix {

StatusPathBar::StatusPathBar(QWidget* parent) : QLabel(parent) {
    setFrameStyle(QFrame::Panel | QFrame::Raised);
    setLineWidth(1);
    setIndent(2);
    setTextFormat(Qt::PlainText);
}

void StatusPathBar::ShowPath(const QString& path, const QString& suffix) {
    path_ = path;
    suffix_ = suffix;
    const int room = UsableWidth() - (suffix.isEmpty() ? 0 : fontMetrics().horizontalAdvance(suffix));
    setText(ui::ShortenPathToWidth(path, fontMetrics(), std::max(0, room)) + suffix);
}

void StatusPathBar::ShowText(const QString& text) {
    path_.clear();
    suffix_.clear();
    setText(text);
}

int StatusPathBar::UsableWidth() const {
    // The text goes inside the frame, after the indent and the margins on both sides.
    const int inside = width() > 0 ? contentsRect().width() : ui::kStatusPathWidth - 2 * frameWidth();
    return std::max(0, inside - indent() - 2 * margin());
}

void StatusPathBar::resizeEvent(QResizeEvent* event) {
    QLabel::resizeEvent(event);
    if (!path_.isEmpty()) {
        ShowPath(path_, suffix_);
    }
}

void StatusPathBar::mousePressEvent(QMouseEvent* event) {
    QLabel::mousePressEvent(event);
    if (event->button() == Qt::LeftButton) {
        emit clicked();
    }
}

} // namespace haldrix
