// The main window's pure texts: title, office hints, shortened status path.
#include "ui/main_window_texts.h"

#include <QFontMetrics>
#include <QRect>
#include <QSize>
#include <QStringList>
#include <algorithm>

namespace haldrix::ui {

QString MainWindowCaption(bool simulated) {
    QString caption = QString::fromLatin1(MainWindowTitle);
    if (simulated) {
        caption += QStringLiteral(" [SIMULATED TARGET]");
    }
    return caption;
}

QString OfficeHintHtml(const QString& title, const QString& notes) {
    QString html = QStringLiteral("<b>%1</b>").arg(title.toHtmlEscaped());
    if (!notes.isEmpty()) {
        html += QStringLiteral("<br>%1").arg(notes.toHtmlEscaped());
    }
    return html;
}

QString OfficeHintPlain(const QString& title, const QString& notes) {
    return notes.isEmpty() ? title : title + QStringLiteral(": ") + notes;
}

QString ShortenPathToWidth(const QString& path, const QFontMetrics& metrics, int width) {
    const auto fits = [&](const QString& text) { return metrics.horizontalAdvance(text) <= width; };
    if (fits(path)) {
        return path;
    }
    // Split into the root ("/", "C:\" or nothing), the folders and the file name, keeping
    // the separator that follows each part.
    static const QString kEllipsis = QStringLiteral("...");
    QStringList parts; // each part ends with its separator, except the file name
    qsizetype start = 0;
    for (qsizetype i = 0; i < path.size(); ++i) {
        if (path[i] == QLatin1Char('/') || path[i] == QLatin1Char('\\')) {
            parts << path.mid(start, i - start + 1);
            start = i + 1;
        }
    }
    const QString file = path.mid(start);
    if (!parts.isEmpty()) {
        const QString root = parts.front();
        const QChar separator = root.back();
        // Drop the folders after the root one at a time: root + "..." + rest + file.
        for (qsizetype drop = 1; drop <= parts.size(); ++drop) {
            QString candidate = root + kEllipsis + separator;
            for (qsizetype k = drop; k < parts.size(); ++k) {
                candidate += parts[k];
            }
            candidate += file;
            if (fits(candidate)) {
                return candidate;
            }
        }
        const QString bare = kEllipsis + separator + file;
        if (fits(bare)) {
            return bare;
        }
    }
    return metrics.elidedText(file, Qt::ElideLeft, width);
}

QString FitStatusText(const QString& text, const QFontMetrics& metrics, const QSize& box) {
    const auto fits = [&](const QString& candidate) {
        const QRect needed = metrics.boundingRect(QRect(0, 0, box.width(), 100000),
                                                  Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop, candidate);
        return needed.width() <= box.width() && needed.height() <= box.height();
    };
    if (fits(text)) {
        return text;
    }
    QStringList words = text.split(QLatin1Char(' '));
    // Each round takes the widest word down by a tenth of the line (never below three letters).
    for (int round = 0; round < 200; ++round) {
        qsizetype widest = -1;
        int widestWidth = 0;
        for (qsizetype i = 0; i < words.size(); ++i) {
            const int width = metrics.horizontalAdvance(words[i]);
            if (words[i].size() > 3 && width > widestWidth) {
                widest = i;
                widestWidth = width;
            }
        }
        if (widest < 0) {
            break;
        }
        const int target = std::min(widestWidth, box.width()) - std::max(4, box.width() / 10);
        const QString shorter = metrics.elidedText(words[widest], Qt::ElideMiddle, std::max(target, 1));
        if (shorter == words[widest] || shorter.size() < 3) {
            break;
        }
        words[widest] = shorter;
        const QString candidate = words.join(QLatin1Char(' '));
        if (fits(candidate)) {
            return candidate;
        }
    }
    return words.join(QLatin1Char(' '));
}

} // namespace haldrix::ui
