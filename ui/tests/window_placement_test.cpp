// Where a stored window place puts the window: kept when it shows whole, otherwise moved
// to the nearest place on one screen where it does.
#include "ui/window_placement.h"

#include <gtest/gtest.h>

namespace haldrix::ui {
namespace {

// Runs a table of window frames and screen lists through PlaceOnScreens and compares the top-left
// point it returns. Each row becomes a test named after its first field, so the names must be
// unique and hold only characters gtest accepts. The monitors adjoin the laptop screen without a
// gap, which lets a frame lie across two of them and still count as whole.
struct PlacementCase {
    const char* name;
    QRect frame;
    QList<QRect> screens;
    QPoint expected;
};

// A 180 by 410 frame just fits this screen at 1366 - 180 = 1186 and 768 - 410 = 358, the corner
// several rows expect.
const QRect kLaptop(0, 0, 1366, 768);
const QRect kRightMonitor(1366, 0, 1920, 1080);
const QRect kAboveMonitor(0, -1080, 1920, 1080);

class PlaceOnScreensTest : public ::testing::TestWithParam<PlacementCase> {};

TEST_P(PlaceOnScreensTest, KeepsAWholeWindowAndMovesAHiddenOneTheLeastDistance) {
    const PlacementCase& c = GetParam();
    EXPECT_EQ(PlaceOnScreens(c.frame, c.screens), c.expected);
}

// For the frame at 1300, 700 with two screens, the laptop offers 1186, 358 at squared distance
// 114² + 342² = 129960, and the right monitor 1366, 670 at 66² + 30² = 5256, so the monitor wins.
INSTANTIATE_TEST_SUITE_P(
    Table, PlaceOnScreensTest,
    ::testing::Values(
        PlacementCase{"InsideIsKept", {100, 50, 180, 410}, {kLaptop}, {100, 50}},
        PlacementCase{"TouchingTheEdgesIsKept", {1186, 358, 180, 410}, {kLaptop}, {1186, 358}},
        PlacementCase{"FarLeftComesBackToTheLeftEdge", {-5000, 40, 180, 410}, {kLaptop}, {0, 40}},
        PlacementCase{"TitleBarAboveTheTopComesDown", {300, -20, 180, 410}, {kLaptop}, {300, 0}},
        PlacementCase{"PastTheBottomRightComesBackInside", {1300, 700, 180, 410}, {kLaptop}, {1186, 358}},
        PlacementCase{"FarAwayCornerGoesToTheNearestCorner", {90000, -90000, 180, 410}, {kLaptop}, {1186, 0}},
        PlacementCase{
            "OnTheSecondScreenIsKept", {2000, 300, 180, 410}, {kLaptop, kRightMonitor}, {2000, 300}},
        PlacementCase{
            "AcrossTwoScreensSideBySideIsKept", {1300, 100, 180, 410}, {kLaptop, kRightMonitor}, {1300, 100}},
        PlacementCase{"BelowTheShortScreenGoesUpOnTheNearerTallOne",
                      {1300, 700, 180, 410},
                      {kLaptop, kRightMonitor},
                      {1366, 670}},
        PlacementCase{
            "ScreenAboveWithNegativeTopIsKept", {200, -900, 180, 410}, {kLaptop, kAboveMonitor}, {200, -900}},
        PlacementCase{"LargerThanTheScreenKeepsItsTitleOnIt", {-300, -300, 1600, 900}, {kLaptop}, {0, 0}},
        PlacementCase{"NoScreenKeepsTheStoredPlace", {-5000, 0, 180, 410}, {}, {-5000, 0}}),
    [](const ::testing::TestParamInfo<PlacementCase>& row) { return std::string(row.param.name); });

} // namespace
} // namespace haldrix::ui
