// The installed families of a window's font list (ui/font_families.h).
#include "ui/font_families.h"

#include <QFontDatabase>

namespace haldrix::ui {

QStringList InstalledFamilies(const QStringList& wanted) {
    const QStringList installed = QFontDatabase::families();
    QStringList found;
    for (const QString& family : wanted) {
        if (installed.contains(family, Qt::CaseInsensitive)) {
            found.append(family);
        }
    }
    return found.isEmpty() ? wanted : found;
}

} // namespace haldrix::ui
