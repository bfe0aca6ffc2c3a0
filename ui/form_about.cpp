// The About window and its picture, drawn by the program at 532 x 312.
#include "ui/form_about.h"

#include "ui/font_families.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QRadialGradient>
#include <QScreen>
#include <QtMath>

namespace haldrix {
namespace {

// Paints a picture of fixed layout into a pixmap and shows it in a frameless window that a single
// label fills. The constructor paints nothing: event() calls DrawForScreen() on showing, and that
// asks AboutPicture() for a picture when the label has none or has one of another pixel ratio.
// AboutPicture() works from back to front, so the order of its steps decides what covers what. A
// click on the label, caught by the event filter, or Escape closes the window, and the label keeps
// its picture for the next showing.
QFont PictureFont(int pixelSize, int weight) {
    QFont font;
    font.setFamilies(ui::InstalledFamilies(
        {QStringLiteral("Tahoma"), QStringLiteral("DejaVu Sans"), QStringLiteral("Liberation Sans")}));
    // Pixels, not points: the text has to fit rectangles given in logical pixels, whatever the
    // screen's DPI.
    font.setPixelSize(pixelSize);
    font.setWeight(static_cast<QFont::Weight>(weight));
    return font;
}

// A square chip with pins on four sides and a glowing die.
void DrawChip(QPainter& p, const QRectF& body) {
    const QColor pin(0xC9, 0xD3, 0xDD);
    const int pins = 8;
    // Eight pins make nine gaps: for a body 140 wide the pitch is about 15.6, so the first and
    // last pins stand equally far from the corners.
    const qreal pitch = body.width() / (pins + 1);
    p.setPen(Qt::NoPen);
    p.setBrush(pin);
    for (int i = 1; i <= pins; ++i) {
        const qreal at = i * pitch;
        // The 3 taken off centres a pin 6 wide on its pitch point. The left and right pins use the
        // same offsets down the side, which fits because the body is square.
        p.drawRoundedRect(QRectF(body.left() + at - 3, body.top() - 12, 6, 12), 1, 1);
        p.drawRoundedRect(QRectF(body.left() + at - 3, body.bottom(), 6, 12), 1, 1);
        p.drawRoundedRect(QRectF(body.left() - 12, body.top() + at - 3, 12, 6), 1, 1);
        p.drawRoundedRect(QRectF(body.right(), body.top() + at - 3, 12, 6), 1, 1);
    }
    QLinearGradient shell(body.topLeft(), body.bottomRight());
    shell.setColorAt(0, QColor(0x3A, 0x41, 0x4B));
    shell.setColorAt(1, QColor(0x15, 0x19, 0x1F));
    p.setBrush(shell);
    p.setPen(QPen(QColor(0x5C, 0x68, 0x76), 1.5));
    p.drawRoundedRect(body, 6, 6);
    p.setBrush(QColor(0x8A, 0x96, 0xA3));
    p.setPen(Qt::NoPen);
    p.drawEllipse(QPointF(body.left() + 12, body.top() + 12), 3.5, 3.5);

    // For a body of 140 the die is 96 wide and the glow's radius 72. The corners lie about 68 from
    // the centre, so the darkest colour is almost reached there.
    const QRectF die = body.adjusted(22, 22, -22, -22);
    QRadialGradient glow(die.center(), die.width() * 0.75);
    glow.setColorAt(0, QColor(0x6F, 0xE3, 0xFF));
    glow.setColorAt(0.6, QColor(0x1F, 0x8F, 0xD8));
    glow.setColorAt(1, QColor(0x0B, 0x3F, 0x7A));
    p.setBrush(glow);
    p.drawRoundedRect(die, 4, 4);
    // The shapes above were filled without an outline; text is drawn with the pen, so one has to
    // be set again.
    p.setPen(QColor(0xFF, 0xFF, 0xFF));
    p.setFont(PictureFont(17, QFont::Bold));
    p.drawText(die, Qt::AlignCenter, QStringLiteral("FT90x"));
}

// Circuit traces from some of the chip's pins towards the edges, each ending in a pad.
void DrawTraces(QPainter& p, const QRectF& body) {
    // The 9 is DrawChip()'s pin count plus one; the two have to change together or the traces miss
    // the pins.
    const qreal pitch = body.width() / 9;
    auto pinX = [&](int i) { return body.left() + i * pitch; };
    auto pinY = [&](int i) { return body.top() + i * pitch; };
    struct Trace {
        QPointF a, b, c;
    };
    // Each trace runs from a to b to c, starting 12 outside the body, where a pin ends. With the
    // chip at (34, 86), the first leaves pin 2 at about (65, 74), goes up to y 30 and left to x
    // 14. The far ends are mostly fixed picture coordinates and do not follow a moved chip. A
    // straight trace repeats its end as b and c.
    const Trace traces[] = {
        {{pinX(2), body.top() - 12}, {pinX(2), 30}, {14, 30}},
        {{pinX(5), body.top() - 12}, {pinX(5), 22}, {196, 22}},
        {{pinX(7), body.top() - 12}, {pinX(7), 42}, {256, 42}},
        {{pinX(3), body.bottom() + 12}, {pinX(3), 288}, {14, 288}},
        {{pinX(6), body.bottom() + 12}, {pinX(6), 262}, {300, 262}},
        {{body.left() - 12, pinY(3)}, {10, pinY(3)}, {10, pinY(3)}},
        {{body.left() - 12, pinY(6)}, {18, pinY(6)}, {18, pinY(6)}},
        {{body.right() + 12, pinY(8)}, {body.right() + 26, pinY(8)}, {body.right() + 26, 246}},
    };
    p.setPen(QPen(QColor(0x3C, 0x8D, 0xC8, 120), 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    for (const Trace& t : traces) {
        QPainterPath path(t.a);
        path.lineTo(t.b);
        path.lineTo(t.c);
        // The pad's brush from the previous round would otherwise fill the area enclosed by a bent
        // path.
        p.setBrush(Qt::NoBrush);
        p.drawPath(path);
        p.setBrush(QColor(0x5F, 0xB4, 0xEE, 170));
        p.drawEllipse(t.c, 3.5, 3.5);
    }
}

} // namespace

QPixmap AboutPicture(qreal devicePixelRatio) {
    // A ratio of zero or less would leave no pixels to paint on, so it counts as 1.
    const qreal ratio = devicePixelRatio > 0 ? devicePixelRatio : 1.0;
    // Rounded up so that a fractional ratio does not cut off the last column or row: at 1.1 the
    // picture is 586 x 344 for 585.2 x 343.2.
    QPixmap picture(qCeil(AboutWidth * ratio), qCeil(AboutHeight * ratio));
    picture.setDevicePixelRatio(ratio); // the painter below works in logical pixels
    QPainter p(&picture);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);

    QLinearGradient sky(0, 0, AboutWidth, AboutHeight);
    sky.setColorAt(0, QColor(0x0C, 0x1A, 0x33));
    sky.setColorAt(0.55, QColor(0x12, 0x2E, 0x57));
    sky.setColorAt(1, QColor(0x0A, 0x4B, 0x7E));
    // A new pixmap's contents are undefined, so this opaque fill has to come before all other
    // drawing.
    p.fillRect(QRect(0, 0, AboutWidth, AboutHeight), sky);

    // A faint grid, as on a board.
    p.setPen(QPen(QColor(0xFF, 0xFF, 0xFF, 14), 1));
    for (int x = 0; x < AboutWidth; x += 16) {
        p.drawLine(x, 0, x, AboutHeight);
    }
    for (int y = 0; y < AboutHeight; y += 16) {
        p.drawLine(0, y, AboutWidth, y);
    }

    const QRectF chip(34, 86, 140, 140);
    // The traces go first: their round caps reach slightly into the pins, which are then painted
    // over them.
    DrawTraces(p, chip);
    DrawChip(p, chip);

    p.setPen(QColor(0xFF, 0xFF, 0xFF));
    p.setFont(PictureFont(34, QFont::Bold));
    p.drawText(QRectF(212, 70, 310, 44), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Haldrix Suite"));
    p.setPen(QColor(0x7F, 0xD3, 0xFF));
    p.setFont(PictureFont(17, QFont::DemiBold));
    p.drawText(QRectF(214, 114, 310, 28), Qt::AlignLeft | Qt::AlignVCenter,
               QStringLiteral("Flash Programmer for FT90x"));

    p.setPen(QPen(QColor(0x7F, 0xD3, 0xFF, 150), 1));
    p.drawLine(QPointF(214, 152), QPointF(512, 152));

    p.setPen(QColor(0xD8, 0xE6, 0xF5));
    p.setFont(PictureFont(13, QFont::Normal));
    p.drawText(QRectF(214, 162, 300, 60), Qt::AlignLeft | Qt::TextWordWrap,
               QStringLiteral("Loads Intel HEX and BIN images and writes, verifies and erases the flash "
                              "of FT900 family microcontrollers."));
    p.setFont(PictureFont(13, QFont::Bold));
    // The version is joined to the text at compile time, so HALDRIX_VERSION has to be a plain
    // string literal, not a variable.
    p.drawText(QRectF(214, 226, 300, 20), Qt::AlignLeft, QStringLiteral("Version " HALDRIX_VERSION));

    p.setPen(QColor(0x9F, 0xB6, 0xCF));
    p.setFont(PictureFont(11, QFont::Normal));
    p.drawText(QRectF(214, 276, 310, 18), Qt::AlignLeft,
               QStringLiteral("\u00A9 Tarvosyn. Click or press Esc to close."));

    p.setPen(QPen(QColor(0x3C, 0x8D, 0xC8), 1));
    p.setBrush(Qt::NoBrush);
    p.drawRect(QRectF(0.5, 0.5, AboutWidth - 1, AboutHeight - 1));
    return picture;
}

TForm_About::TForm_About(QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint) {
    setObjectName(QStringLiteral("Form_About"));
    setWindowTitle(QStringLiteral("About"));
    setFixedSize(AboutWidth, AboutHeight);
    AdvPicture1 = new QLabel(this);
    AdvPicture1->setObjectName(QStringLiteral("AdvPicture1"));
    AdvPicture1->setGeometry(0, 0, AboutWidth, AboutHeight);
    AdvPicture1->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // The picture is drawn when the window is first shown (event()): built at start, the
    // window costs no painting, fonts or paint threads until the user asks for it.
    AdvPicture1->installEventFilter(this);
}

void TForm_About::DrawForScreen() {
    const qreal ratio = devicePixelRatioF();
    // A null pixmap reports ratio 1, so without the first test nothing would be drawn on an
    // unscaled screen. Going from ratio 1 to 1.5 draws the picture again at 798 x 468.
    if (AdvPicture1->pixmap().isNull() || !qFuzzyCompare(AdvPicture1->pixmap().devicePixelRatio(), ratio)) {
        AdvPicture1->setPixmap(AboutPicture(ratio));
    }
}

bool TForm_About::event(QEvent* event) {
    // A change of screen can bring another pixel ratio while the window stays open. Both events
    // still go on to QWidget.
    if (event->type() == QEvent::Show || event->type() == QEvent::ScreenChangeInternal) {
        DrawForScreen();
    }
    return QWidget::event(event);
}

void TForm_About::ShowCentred() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (screen != nullptr) {
        // The whole screen counts, task bars included: on 1920 x 1080 at the origin the window
        // goes to (694, 384). It is moved before show() so that it does not first appear
        // elsewhere.
        const QRect area = screen->geometry();
        move(area.left() + (area.width() - width()) / 2, area.top() + (area.height() - height()) / 2);
    }
    // When the window is already visible show() changes nothing, and the two calls after it bring
    // it to the front.
    show();
    raise();
    activateWindow();
}

void TForm_About::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

bool TForm_About::eventFilter(QObject* watched, QEvent* event) {
    // The label covers the whole window, so a click anywhere in it arrives here, with whichever
    // button.
    if (watched == AdvPicture1 && event->type() == QEvent::MouseButtonRelease) {
        close();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace haldrix
