// Menu icons from the icon theme, with our own set behind them.
#include "ui/menu_icons.h"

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

} // namespace

QIcon OwnMenuIcon(MenuIconKind kind) {
    static const bool loaded = (InitIconResources(), true);
    (void)loaded;
    const QString name = QString::fromLatin1(NamesOf(kind).own);
    QIcon icon;
    icon.addFile(QStringLiteral(":/icons/%1.png").arg(name), QSize(16, 16));
    icon.addFile(QStringLiteral(":/icons/%1@2x.png").arg(name), QSize(32, 32));
    return icon;
}

QIcon ProgramIcon() {
    static const bool loaded = (InitIconResources(), true);
    (void)loaded;
    QIcon own;
    own.addFile(QStringLiteral(":/icons/app16.png"), QSize(16, 16)); // drawn for 16 pixels, not scaled
    own.addFile(QStringLiteral(":/icons/app.png"), QSize(64, 64));
    own.addFile(QStringLiteral(":/icons/app@2x.png"), QSize(128, 128));
    return QIcon::fromTheme(QString::fromLatin1(kIconName), own);
}

QIcon MenuIcon(MenuIconKind kind) {
    return QIcon::fromTheme(QString::fromLatin1(NamesOf(kind).theme), OwnMenuIcon(kind));
}

} // namespace haldrix::ui
