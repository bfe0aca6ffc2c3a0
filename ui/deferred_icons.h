// Icons made when they are first drawn: what a window builds at start but shows later (a
// menu's icons, the style's standard icons) costs nothing until it is seen.
//
// DeferredIcon(make) is an icon that calls make() the first time it is painted, sized or tested
// for being null, and from then on is that icon (its copies share it). DeferredIconStyle is the
// application's style with its standard icons deferred the same way: Qt's own widgets ask for
// some at construction (the menu bar for its extension button), and reading one of those files
// loads every image-format plugin to ask whether it can read it.
#pragma once

#include <QIcon>
#include <QProxyStyle>
#include <functional>

namespace haldrix::ui {

QIcon DeferredIcon(std::function<QIcon()> make);

class DeferredIconStyle final : public QProxyStyle {
  public:
    // Takes base (which becomes this style's child).
    explicit DeferredIconStyle(QStyle* base);

    QIcon standardIcon(StandardPixmap icon, const QStyleOption* option = nullptr,
                       const QWidget* widget = nullptr) const override;
};

} // namespace haldrix::ui
