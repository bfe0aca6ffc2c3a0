// About and History: size, text, read-only, Escape and click closing, centring.
#include "ui/form_about.h"
#include "ui/form_changes.h"

#include <QGuiApplication>
#include <QLabel>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QScreen>
#include <QTest>
#include <QtMath>
#include <gtest/gtest.h>

namespace haldrix {
namespace {

// These tests drive the History and About windows through their own controls and read back what
// the user would see. The History tests compare the memo's text line by line, then type into it
// and hide it. The About tests measure the picture at several screen scales and follow one window
// through repeated showing and closing. Each test makes its own window, so no position or text
// carries over to the next test.
TEST(HistoryWindowTest, HoldsExactlyTheEightLinesReadOnly) {
    TForm_Changes history;
    history.EnsureBuilt();
    const QStringList lines = history.Memo_Changes->toPlainText().split(QLatin1Char('\n'));
    // An assertion that stops the test, because the fixed indexes 0 to 7 below would run past the
    // end of a shorter list.
    ASSERT_EQ(lines.size(), 8);
    EXPECT_EQ(lines[0], QStringLiteral("v1.10"));
    EXPECT_EQ(lines[1], QString(73, QLatin1Char('-')));
    // This line and the next start with a space before the dash and the last one does not; the
    // comparison is exact, so both forms matter.
    EXPECT_EQ(lines[2], QStringLiteral(" - Reset options modified"));
    EXPECT_EQ(lines[3], QStringLiteral(" - User Interface modifications"));
    EXPECT_EQ(lines[4], QString());
    EXPECT_EQ(lines[5], QStringLiteral("v1.00"));
    EXPECT_EQ(lines[6], QString(73, QLatin1Char('-')));
    EXPECT_EQ(lines[7], QStringLiteral("- Initial Release"));
    EXPECT_TRUE(history.Memo_Changes->isReadOnly());
    EXPECT_TRUE(history.Memo_Changes->textInteractionFlags() & Qt::TextSelectableByMouse);
    EXPECT_EQ(history.windowTitle(), QStringLiteral("History"));
    EXPECT_EQ(history.size(), QSize(527, 308));
}

TEST(HistoryWindowTest, EscapeHidesAndTypingChangesNothing) {
    TForm_Changes history;
    history.ShowHistory();
    QTest::keyClicks(history.Memo_Changes, QStringLiteral("xyz"));
    EXPECT_EQ(history.Memo_Changes->toPlainText().split(QLatin1Char('\n')).size(), 8);
    EXPECT_FALSE(history.Memo_Changes->toPlainText().contains(QStringLiteral("xyz")));
    // The key goes to the memo, not to the window, so Escape has to work while the text has the
    // focus.
    QTest::keyClick(history.Memo_Changes, Qt::Key_Escape);
    EXPECT_FALSE(history.isVisible());
    // Read after the first showing, so this is the centred place. The offset makes a second
    // centring visible as a changed position.
    const QPoint place(history.pos());
    history.move(place + QPoint(15, 25));
    history.ShowHistory();
    EXPECT_EQ(history.pos(), place + QPoint(15, 25)) << "only the first showing is centred";
}

TEST(AboutWindowTest, PictureHasOneRealPixelPerScreenPixelAtEveryScale) {
    for (const qreal ratio : {1.0, 1.5, 2.0}) {
        const QPixmap picture = AboutPicture(ratio);
        EXPECT_EQ(picture.devicePixelRatio(), ratio);
        // Sizes are rounded up: a width of 301 at scale 1.5 would need 451.5 pixels and get 452.
        EXPECT_EQ(picture.size(), QSize(qCeil(AboutWidth * ratio), qCeil(AboutHeight * ratio)));
        EXPECT_EQ(picture.deviceIndependentSize().toSize(), QSize(AboutWidth, AboutHeight));
    }
    // The window shows the picture drawn for its own screen.
    TForm_About about;
    about.show();
    EXPECT_EQ(about.AdvPicture1->pixmap().devicePixelRatio(), about.devicePixelRatioF());
    about.close();
}

TEST(AboutWindowTest, BorderlessCentredAndClosedByEscapeOrClick) {
    TForm_About about;
    EXPECT_EQ(about.size(), QSize(AboutWidth, AboutHeight));
    EXPECT_TRUE(about.windowFlags() & Qt::FramelessWindowHint);
    EXPECT_TRUE(about.windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_TRUE(about.AdvPicture1->pixmap().isNull())
        << "the picture is drawn at the first showing, not at start";

    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    about.ShowCentred();
    EXPECT_EQ(about.AdvPicture1->pixmap().deviceIndependentSize().toSize(), QSize(AboutWidth, AboutHeight));
    // Moved to the corner first, so that a second showing that failed to centre would be noticed.
    about.move(0, 0);
    about.ShowCentred(); // again: still one window, centred again
    // The whole screen counts, not only the part left free by panels, and its left and top are
    // added because the primary screen need not start at 0, 0.
    EXPECT_EQ(about.pos(), QPoint(screen.left() + (screen.width() - AboutWidth) / 2,
                                  screen.top() + (screen.height() - AboutHeight) / 2));
    QTest::keyClick(&about, Qt::Key_Escape);
    EXPECT_FALSE(about.isVisible());
    about.ShowCentred();
    QTest::mouseClick(about.AdvPicture1, Qt::LeftButton, {}, QPoint(100, 100));
    EXPECT_FALSE(about.isVisible());
}

} // namespace
} // namespace haldrix
