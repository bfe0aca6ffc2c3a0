// The dump window: scroll limits, coalesced redraws, wheel rules, Esc and the buffer buttons.
#include "image/code_buffer.h"
#include "ui/dump_format.h"
#include "ui/form_code.h"

#include <QApplication>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QWheelEvent>
#include <algorithm>
#include <gtest/gtest.h>
#include <memory>

namespace haldrix {
namespace {

// Sends keys, wheel events and slider actions to the dump window, then compares the scroll
// position and the number of redraws. A change of position takes effect at once, while the redraw
// waits as a posted message. Flush handles those messages and gives the redraws they caused, so a
// test that counts must first flush what its own preparation queued. The parametrised wheel tests
// reuse this fixture, and the size test at the end makes its own windows instead.
class DumpWindowTest : public ::testing::Test {
  protected:
    // Handles whatever the first showing posted, so that each test starts with an empty queue.
    DumpWindowTest() {
        form_.show();
        QCoreApplication::sendPostedEvents();
    }
    // Handles the posted messages; gives how many redraws ran.
    int Flush() {
        // RedrawCount is a running total, so only the difference tells what this flush caused.
        const int before = form_.RedrawCount();
        QCoreApplication::sendPostedEvents();
        return form_.RedrawCount() - before;
    }
    void Wheel(QWidget* target, int delta, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        // The delta is in Qt's wheel units, 120 for one notch; a negative value turns the wheel
        // towards the user, which scrolls down. The pixel delta stays null, as with an ordinary
        // mouse.
        QWheelEvent event(QPointF(10, 10), QPointF(10, 10), QPoint(), QPoint(0, delta), Qt::NoButton,
                          modifiers, Qt::NoScrollPhase, false);
        QApplication::sendEvent(target, &event);
    }
    QScrollBar* Bar() { return form_.ScrollBar_V; }

    // Members are made in this order and destroyed in reverse, so the buffer exists before the
    // window that refers to it and outlives it.
    const std::unique_ptr<CodeImage> owned_ = std::make_unique<CodeImage>();
    CodeImage& code = *owned_;
    TForm_CODE form_{code, nullptr, 64};
};

TEST_F(DumpWindowTest, ScrollBarStopsWhereTheLastPageEndsAtTheLastLine) {
    EXPECT_EQ(form_.LinesPerPageShown(), 64);
    QTest::keyClick(Bar(), Qt::Key_End);
    EXPECT_EQ(form_.ScrollPosition(), GreatestScrollPosition(64));
    // The bar already stands at its limit, so a line, a page and a wheel step must all leave it
    // there.
    QTest::keyClick(Bar(), Qt::Key_Down);
    QTest::keyClick(Bar(), Qt::Key_PageDown);
    Wheel(form_.PaintBox, -120);
    EXPECT_EQ(form_.ScrollPosition(), GreatestScrollPosition(64));
    EXPECT_EQ(VisibleLinesAt(form_.ScrollPosition(), 64).last * BytesPerLine, 0x3FFF0);
}

TEST_F(DumpWindowTest, KeyStepsAreCoalescedIntoOneRedraw) {
    for (int i = 0; i < 5; ++i) {
        QTest::keyClick(Bar(), Qt::Key_Down);
    }
    QTest::keyClick(Bar(), Qt::Key_PageDown);
    // Five single lines and one page of 64 give 69. The position is already there although nothing
    // has been drawn yet.
    EXPECT_EQ(form_.ScrollPosition(), 5 + 64);
    EXPECT_EQ(form_.PendingRedraws(), 1);
    EXPECT_EQ(Flush(), 1);
    // A step after the flush must queue a new redraw; a pending mark left set would give 0 here.
    QTest::keyClick(Bar(), Qt::Key_Home);
    EXPECT_EQ(Flush(), 1);
    EXPECT_EQ(form_.ScrollPosition(), 0);
}

TEST_F(DumpWindowTest, DraggingTheThumbRedrawsOnlyOnRelease) {
    // Stands for pressing the mouse on the thumb; the moves that follow count as dragging until it
    // is set to false again.
    Bar()->setSliderDown(true);
    Bar()->triggerAction(QAbstractSlider::SliderMove);
    Bar()->setSliderPosition(5000);
    Bar()->setSliderPosition(20000); // beyond the end: held at the last page
    EXPECT_EQ(Flush(), 0);
    Bar()->setSliderDown(false);
    EXPECT_EQ(Flush(), 1);
    EXPECT_EQ(form_.ScrollPosition(), GreatestScrollPosition(64));
}

// One wheel event and its outcome: moved is the expected change in lines, and 0 also means that no
// redraw may follow.
struct WheelCase {
    const char* name;
    int delta;
    Qt::KeyboardModifiers modifiers;
    bool overScrollBar;
    int moved;
};

class DumpWheelTest : public DumpWindowTest, public ::testing::WithParamInterface<WheelCase> {};

TEST_P(DumpWheelTest, OneLinePerPlainWheelEvent) {
    Bar()->setValue(100);
    Flush();
    Wheel(GetParam().overScrollBar ? static_cast<QWidget*>(Bar()) : form_.PaintBox, GetParam().delta,
          GetParam().modifiers);
    EXPECT_EQ(form_.ScrollPosition(), 100 + GetParam().moved);
    EXPECT_EQ(Flush(), GetParam().moved != 0 ? 1 : 0);
}

// -960 is eight notches in a single event and still moves one line. The names become part of the
// test names, so they must be unique and hold no spaces.
INSTANTIATE_TEST_SUITE_P(
    Wheel, DumpWheelTest,
    ::testing::Values(WheelCase{"Down", -120, Qt::NoModifier, false, 1},
                      WheelCase{"FastDownIsStillOneLine", -960, Qt::NoModifier, false, 1},
                      WheelCase{"UpOverTheScrollBar", 120, Qt::NoModifier, true, -1},
                      WheelCase{"CtrlDoesNotScroll", -120, Qt::ControlModifier, false, 0},
                      WheelCase{"ShiftOverTheScrollBarDoesNotScroll", -120, Qt::ShiftModifier, true, 0}),
    [](const auto& param) { return std::string(param.param.name); });

TEST_F(DumpWindowTest, EscapeHidesAndShowingAgainKeepsThePosition) {
    QSignalSpy closing(&form_, &TForm_CODE::closing);
    Bar()->setValue(321);
    QTest::keyClick(Bar(), Qt::Key_Escape);
    EXPECT_FALSE(form_.isVisible());
    EXPECT_EQ(closing.count(), 1);
    form_.show();
    EXPECT_EQ(form_.ScrollPosition(), 321);
}

TEST_F(DumpWindowTest, EraseAndRandomiseFillTheBufferAndHandTheFocusToTheScrollBar) {
    form_.SpeedButton_BufferRandom->click();
    // Random data may well contain some erased bytes, so the check only excludes a buffer made up
    // of nothing else. Randomising first also gives the erase something to change.
    EXPECT_NE(std::count(code.begin(), code.end(), ErasedByte), static_cast<long>(CodeBufferSize));
    form_.SpeedButton_BufferErase->click();
    EXPECT_EQ(std::count(code.begin(), code.end(), ErasedByte), static_cast<long>(CodeBufferSize));
    EXPECT_EQ(form_.focusWidget(), Bar());
}

TEST_F(DumpWindowTest, ArrowKeysOnTheScrollBarMoveOneLine) {
    struct KeyCase {
        Qt::Key key;
        int expected;
    };
    for (const KeyCase c : {KeyCase{Qt::Key_Left, 99}, KeyCase{Qt::Key_Right, 101}, KeyCase{Qt::Key_Up, 99},
                            KeyCase{Qt::Key_Down, 101}}) {
        Bar()->setValue(100);
        Flush();
        QTest::keyClick(Bar(), c.key);
        EXPECT_EQ(form_.ScrollPosition(), c.expected) << "key " << static_cast<int>(c.key);
        EXPECT_EQ(Flush(), 1) << "one redraw for the step";
    }
    Bar()->setValue(0);
    QTest::keyClick(Bar(), Qt::Key_Left);
    EXPECT_EQ(form_.ScrollPosition(), 0); // the first line stays first
}

TEST_F(DumpWindowTest, BothBufferButtonsFitTheirCaptionWithPadding) {
    for (QPushButton* button : {form_.SpeedButton_BufferRandom, form_.SpeedButton_BufferErase}) {
        const int text = button->fontMetrics().horizontalAdvance(button->text());
        // Six pixels on both sides and two for the border: a caption 90 pixels wide needs a button
        // of at least 104.
        EXPECT_GE(button->width(), text + 2 * 6 + 2) << button->text().toStdString(); // padding and border
        EXPECT_EQ(button->width(), form_.SpeedButton_BufferRandom->width());
    }
}

TEST(DumpWindowSizeTest, HeightFollowsLinesPerPage) {
    const auto code = std::make_unique<CodeImage>();
    TForm_CODE eight(*code, nullptr, 8);
    TForm_CODE sixtyFour(*code, nullptr, 64);
    eight.EnsureBuilt();
    sixtyFour.EnsureBuilt();
    // 56 is the difference between 64 and 8 lines, so the window's fixed part cancels out. With
    // lines of 14 pixels the heights are 952 and 168, and 784 / 56 gives 14 again.
    const int lineHeight = (sixtyFour.height() - eight.height()) / 56;
    EXPECT_GT(lineHeight, 8);
    // Here 56 is a height in pixels, the part of the window that does not depend on the lines;
    // that it equals the divisor above is a coincidence.
    EXPECT_EQ(eight.height(), 8 * lineHeight + 56);
    EXPECT_EQ(eight.windowTitle(), QStringLiteral("Program Memory Dump - Read Only"));
}

} // namespace
} // namespace haldrix
