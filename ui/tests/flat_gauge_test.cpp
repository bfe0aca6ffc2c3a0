// The main window's progress bar: its frame, inside and bar as drawn.
#include "ui/flat_gauge.h"

#include <QImage>
#include <QPixmap>
#include <gtest/gtest.h>

namespace haldrix::ui {
namespace {

QRgb At(const QImage& image, int x) {
    return image.pixel(x, image.height() / 2) & 0xFFFFFF;
}

TEST(FlatGaugeTest, TheBarReachesTheValueInsideTheFrame) {
    FlatGauge gauge;
    gauge.resize(102, 10); // 100 pixels inside the frame
    gauge.setRange(0, 1000);
    gauge.setValue(250);
    QImage image = gauge.grab().toImage();
    EXPECT_EQ(At(image, 0), 0x808080u);
    EXPECT_EQ(At(image, 1), 0x00FF00u);
    EXPECT_EQ(At(image, 25), 0x00FF00u);
    EXPECT_EQ(At(image, 26), 0xFFFFFFu);
    EXPECT_EQ(At(image, 101), 0x808080u);
    gauge.setValue(1000);
    image = gauge.grab().toImage();
    EXPECT_EQ(At(image, 100), 0x00FF00u);
    gauge.setValue(0);
    image = gauge.grab().toImage();
    EXPECT_EQ(At(image, 1), 0xFFFFFFu);
}

} // namespace
} // namespace haldrix::ui
