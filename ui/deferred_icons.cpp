// Icons made at their first use, and the style that hands out its standard icons so.
#include "ui/deferred_icons.h"

#include <QIconEngine>
#include <QPainter>
#include <QPointer>
#include <QWidget>
#include <memory>
#include <optional>

namespace haldrix::ui {
namespace {

class DeferredIconEngine final : public QIconEngine {
  public:
    explicit DeferredIconEngine(std::function<QIcon()> make)
        : state_(std::make_shared<State>(State{std::move(make), std::nullopt})) {}

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override {
        Icon().paint(painter, rect, Qt::AlignCenter, mode, state);
    }
    QSize actualSize(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        return Icon().actualSize(size, mode, state);
    }
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        return Icon().pixmap(size, mode, state);
    }
    QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State state, qreal scale) override {
        return Icon().pixmap(size, scale, mode, state);
    }
    QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override {
        return Icon().availableSizes(mode, state);
    }
    QString iconName() override { return Icon().name(); }
    bool isNull() override { return Icon().isNull(); }
    QString key() const override { return QStringLiteral("haldrix-deferred"); }
    QIconEngine* clone() const override { return new DeferredIconEngine(state_); }

  private:
    struct State {
        std::function<QIcon()> make;
        std::optional<QIcon> icon;
    };
    explicit DeferredIconEngine(std::shared_ptr<State> state) : state_(std::move(state)) {}
    const QIcon& Icon() {
        if (!state_->icon) {
            state_->icon = state_->make();
        }
        return *state_->icon;
    }
    std::shared_ptr<State> state_; // shared by the copies: the icon is made once
};

} // namespace

QIcon DeferredIcon(std::function<QIcon()> make) {
    return QIcon(new DeferredIconEngine(std::move(make)));
}

DeferredIconStyle::DeferredIconStyle(QStyle* base) : QProxyStyle(base) {}

QIcon DeferredIconStyle::standardIcon(StandardPixmap icon, const QStyleOption* option,
                                      const QWidget* widget) const {
    if (option != nullptr) {
        return QProxyStyle::standardIcon(icon, option, widget); // the option lives for this call alone
    }
    // The widget may be gone when the icon is first drawn; Qt's styles take none then.
    return DeferredIcon([style = QPointer<QStyle>(baseStyle()), icon,
                         widget = QPointer<QWidget>(const_cast<QWidget*>(widget))] {
        return style != nullptr ? style->standardIcon(icon, nullptr, widget) : QIcon();
    });
}

} // namespace haldrix::ui
