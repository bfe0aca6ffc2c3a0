// Deferred icons: nothing is made before the icon is first used, then once for all copies; the
// style's standard icons come out the same as the base style's.
#include "ui/deferred_icons.h"

#include <QApplication>
#include <QImage>
#include <QPixmap>
#include <QStyleFactory>
#include <gtest/gtest.h>

namespace haldrix::ui {
namespace {

QIcon RedSquare() {
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::red);
    return QIcon(pixmap);
}

TEST(DeferredIconTest, MadeAtTheFirstUseAndOnceForAllCopies) {
    int made = 0;
    const QIcon icon = DeferredIcon([&made] {
        ++made;
        return RedSquare();
    });
    const QIcon copy = icon; // what QAction::setIcon and friends do
    EXPECT_EQ(made, 0) << "building a menu with the icon must not make it";
    const QImage drawn = copy.pixmap(16, 16).toImage();
    EXPECT_EQ(made, 1);
    EXPECT_EQ(drawn.pixelColor(8, 8), QColor(Qt::red));
    EXPECT_FALSE(icon.isNull());
    EXPECT_EQ(icon.availableSizes(), QList<QSize>{QSize(16, 16)});
    EXPECT_EQ(made, 1) << "the copies share the icon that was made";
}

TEST(DeferredIconTest, AnIconThatComesOutNullIsNull) {
    EXPECT_TRUE(DeferredIcon([] { return QIcon(); }).isNull());
}

TEST(DeferredIconStyleTest, StandardIconsAreTheBaseStylesOnceDrawn) {
    QStyle* base = QStyleFactory::create(QStringLiteral("Fusion"));
    ASSERT_NE(base, nullptr);
    const QImage expected =
        base->standardIcon(QStyle::SP_ToolBarHorizontalExtensionButton).pixmap(16, 16).toImage();
    DeferredIconStyle style(QStyleFactory::create(QStringLiteral("Fusion")));
    const QIcon deferred = style.standardIcon(QStyle::SP_ToolBarHorizontalExtensionButton);
    EXPECT_EQ(deferred.pixmap(16, 16).toImage(), expected);
    delete base;
}

} // namespace
} // namespace haldrix::ui
