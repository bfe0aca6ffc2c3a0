// The status bar's shortened path fits the text area inside the frame and the indent.
#include "ui/main_window_texts.h"
#include "ui/status_path_bar.h"

#include <QFontMetrics>
#include <gtest/gtest.h>

namespace haldrix {
namespace {

class StatusPathBarTest : public ::testing::Test {
  protected:
    StatusPathBarTest() {
        client_.setFixedSize(700, 352);
        bar_.setGeometry(0, 333, ui::kStatusPathWidth, 19); // as the main window places it
        client_.show();                                     // a shown child gets its resize events at once
    }
    int Shown() const { return bar_.fontMetrics().horizontalAdvance(bar_.text()); }
    QWidget client_;
    StatusPathBar& bar_ = *new StatusPathBar(&client_);
};

TEST_F(StatusPathBarTest, UsableWidthLeavesOutFrameIndentAndMargins) {
    EXPECT_EQ(bar_.UsableWidth(),
              ui::kStatusPathWidth - 2 * bar_.frameWidth() - bar_.indent() - 2 * bar_.margin());
    EXPECT_LT(bar_.UsableWidth(), ui::kStatusPathWidth);
}

// A name that is wider than the text area but not than the whole panel is shortened too,
// not drawn whole with its end cut off by the frame.
TEST_F(StatusPathBarTest, ANameJustWiderThanTheTextAreaIsShortened) {
    QString name = QStringLiteral("/f");
    const QFontMetrics metrics = bar_.fontMetrics();
    while (metrics.horizontalAdvance(name + QStringLiteral(".hex")) <= bar_.UsableWidth()) {
        name += QLatin1Char('x');
    }
    name += QStringLiteral(".hex");
    ASSERT_LE(metrics.horizontalAdvance(name), ui::kStatusPathWidth);
    bar_.ShowPath(name);
    EXPECT_NE(bar_.text(), name);
    EXPECT_TRUE(bar_.text().endsWith(QStringLiteral(".hex")));
    EXPECT_LE(Shown(), bar_.UsableWidth());
}

TEST_F(StatusPathBarTest, LongPathsFitAndFollowAResize) {
    const QString path = QStringLiteral("/home/someone/projects/firmware/for/testing/purposes.hex");
    bar_.ShowPath(path);
    EXPECT_LE(Shown(), bar_.UsableWidth());
    EXPECT_TRUE(bar_.text().endsWith(QStringLiteral("purposes.hex")));
    bar_.resize(600, 19);
    EXPECT_EQ(bar_.text(), path); // room enough now: shown whole
    bar_.resize(ui::kStatusPathWidth, 19);
    EXPECT_LE(Shown(), bar_.UsableWidth());
}

} // namespace
} // namespace haldrix
