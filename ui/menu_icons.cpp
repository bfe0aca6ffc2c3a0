// Menu icons from the icon theme, with our own set behind them; each looked up when it is
// first drawn, and our own PNG files read without asking every image plugin about them.
#include "ui/menu_icons.h"

#include "ui/deferred_icons.h"

#include <QImageReader>
#include <QString>

// The resources of a static library are linked in only when something names them.
static void InitIconResources() {
    Q_INIT_RESOURCE(icons);
}

namespace haldrix::ui {
namespace {

struct IconNames {
    const char* theme; // the icon's name in the freedesktop icon theme
    const char* own;   // the file in :/icons (name.png and name@2x.png)
};

IconNames NamesOf(MenuIconKind kind) {
    switch (kind) {
    case MenuIconKind::Open:
        return {"document-open", "open"};
    case MenuIconKind::Save:
        return {"document-save", "save"};
    case MenuIconKind::Reload:
        return {"view-refresh", "reload"};
    case MenuIconKind::Clear:
        return {"edit-clear", "clear"};
    case MenuIconKind::Info:
        return {"dialog-information", "info"};
    case MenuIconKind::Exit:
        return {"application-exit", "exit"};
    case MenuIconKind::Write:
        return {"document-send", "write"};
    }
    return {"", ""};
}

// Adds one of our PNG files. QIcon::addFile would read it with format detection, which loads
// every image-format plugin (GIF, ICO, JPEG, ...) to ask each whether it can read the file.
void AddOwnPng(QIcon& icon, const QString& path) {
    QImageReader reader(path, "png");
    reader.setAutoDetectImageFormat(false);
    const QImage image = reader.read();
    if (!image.isNull()) {
        icon.addPixmap(QPixmap::fromImage(image));
    }
}

} // namespace

QIcon OwnMenuIcon(MenuIconKind kind) {
    static const bool loaded = (InitIconResources(), true);
    (void)loaded;
    const QString name = QString::fromLatin1(NamesOf(kind).own);
    QIcon icon;
    AddOwnPng(icon, QStringLiteral(":/icons/%1.png").arg(name));
    AddOwnPng(icon, QStringLiteral(":/icons/%1@2x.png").arg(name));
    return icon;
}

QIcon OwnProgramIcon() {
    static const bool loaded = (InitIconResources(), true);
    (void)loaded;
    QIcon own;
    AddOwnPng(own, QStringLiteral(":/icons/app16.png")); // drawn for 16 pixels, not scaled
    AddOwnPng(own, QStringLiteral(":/icons/app.png"));
    AddOwnPng(own, QStringLiteral(":/icons/app@2x.png"));
    return own;
}

QIcon ProgramIcon() {
    return QIcon::fromTheme(QString::fromLatin1(kIconName), OwnProgramIcon());
}

QIcon MenuIcon(MenuIconKind kind) {
    return DeferredIcon(
        [kind] { return QIcon::fromTheme(QString::fromLatin1(NamesOf(kind).theme), OwnMenuIcon(kind)); });
}

} // namespace haldrix::ui
