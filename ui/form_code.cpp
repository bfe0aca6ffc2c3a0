// The memory dump window: layout, painting of the visible lines, scrolling and the buffer buttons.
#include "ui/form_code.h"

#include "ui/dump_format.h"
#include "ui/font_families.h"
#include "ui/window_events.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPaintEvent>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QWheelEvent>
#include <algorithm>
#include <array>

namespace haldrix {
namespace {

// Shows a code image as a dump, painting just the lines at the scroll bar's position. Scroll steps
// and wheel turns end in PostRedraw(), which queues one event for the window; event() takes it and
// repaints the paint box, which calls back into PaintDump(). The buttons change the image, held by
// reference, then repaint at once and emit bufferEdited(). EnsureBuilt() has to run before the
// first paint, since the line height is zero until then.
constexpr int kHeaderHeight = 56;
constexpr int kButtonWidth = 66;
constexpr int kButtonHeight = 24;
constexpr int kTextLeft = 5;

// The pitch has to be fixed: EnsureBuilt() takes the window's width from one sample line, which
// fits the others only if all characters are equally wide.
QFont DumpFont() {
    QFont font;
    font.setFamilies(
        ui::InstalledFamilies({QStringLiteral("Fixedsys"), QStringLiteral("DejaVu Sans Mono"),
                               QStringLiteral("Liberation Mono"), QStringLiteral("Courier New")}));
    font.setStyleHint(QFont::TypeWriter);
    font.setFixedPitch(true);
    font.setPixelSize(12);
    font.setStyleStrategy(QFont::PreferNoShaping); // plain ASCII: no text shaping on every repaint
    return font;
}

// Without a screen, 768 gives LinesPerPage() a height to work from.
int PrimaryScreenHeight() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen != nullptr ? screen->geometry().height() : 768;
}

// The paint box: paints whatever lines the window says are visible.
class DumpPaintBox : public QWidget {
  public:
    DumpPaintBox(TForm_CODE* owner, QWidget* parent) : QWidget(parent), owner_(owner) {
        // Qt then does not clear the background, so PaintDump() has to cover the whole box, which
        // its white fill does.
        setAttribute(Qt::WA_OpaquePaintEvent);
        setFocusPolicy(Qt::NoFocus);
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        owner_->PaintDump(painter);
    }

  private:
    TForm_CODE* owner_;
};

} // namespace

// The line count is settled here and not changed later, because the scroll range and the window's
// height both rest on it.
TForm_CODE::TForm_CODE(CodeImage& image, QWidget* parent, int linesPerPage)
    : QWidget(parent, Qt::Window | Qt::WindowStaysOnTopHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint),
      image_(image), linesPerPage_(linesPerPage > 0 ? linesPerPage : LinesPerPage(PrimaryScreenHeight())) {
    setObjectName(QStringLiteral("Form_CODE"));
    setWindowTitle(QStringLiteral("Program Memory Dump - Read Only"));

    TopPanel = new QWidget(this);
    TopPanel->setObjectName(QStringLiteral("TopPanel"));
    TopPanel->setAttribute(Qt::WA_StyledBackground);
    HeaderLabel = new QLabel(TopPanel);
    HeaderLabel->setAlignment(Qt::AlignCenter);
    SpeedButton_BufferRandom = new QPushButton(QStringLiteral("Randomise"), TopPanel);
    SpeedButton_BufferErase = new QPushButton(QStringLiteral("Erase"), TopPanel);
    for (QPushButton* button : {SpeedButton_BufferRandom, SpeedButton_BufferErase}) {
        button->setFocusPolicy(Qt::NoFocus); // as speed buttons: the scroll bar keeps the keys
    }
    connect(SpeedButton_BufferErase, &QPushButton::clicked, this, [this] { SpeedButton_BufferEraseClick(); });
    connect(SpeedButton_BufferRandom, &QPushButton::clicked, this,
            [this] { SpeedButton_BufferRandomClick(); });

    PaintBox = new DumpPaintBox(this, this);
    PaintBox->setFont(DumpFont());
    ScrollBar_V = new QScrollBar(Qt::Vertical, this);
    ScrollBar_V->setFocusPolicy(Qt::StrongFocus);

    // The scroll bar: one value per first line shown; the last page ends at the last line.
    ScrollBar_V->setRange(0, GreatestScrollPosition(linesPerPage_));
    ScrollBar_V->setPageStep(linesPerPage_);
    ScrollBar_V->setSingleStep(1);
    ScrollBar_V->setValue(0);
    // Qt emits actionTriggered before the bar's value has taken the new position. The handler
    // therefore posts its redraw; a repaint made at once would still show the old lines.
    connect(ScrollBar_V, &QScrollBar::actionTriggered, this,
            [this](int action) { ScrollBar_VScroll(action); });
    connect(ScrollBar_V, &QScrollBar::sliderReleased, this, [this] { PostRedraw(); });
    for (QWidget* watched : {static_cast<QWidget*>(ScrollBar_V), PaintBox, TopPanel}) {
        // The filter lets the wheel scroll the dump over the bar, the lines and the header alike.
        watched->installEventFilter(this);
    }

    // The paint box is not visible yet, so this just sets the header text.
    RefreshDumpHeader();
}

void TForm_CODE::setVisible(bool visible) {
    if (visible) {
        EnsureBuilt();
    }
    QWidget::setVisible(visible);
}

// The panel's style and every size that comes from a font: loaded when the window first shows.
void TForm_CODE::EnsureBuilt() {
    // The controls exist from the constructor on, so a flag of its own marks that their style and
    // sizes are set.
    if (built_) {
        return;
    }
    built_ = true;
    TopPanel->setStyleSheet(QStringLiteral(
        "#TopPanel { background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #FBFDFF, stop:0.45 #E3EEFB,"
        " stop:1 #C6DAF3); border-bottom: 1px solid #8DB2E3; }"
        "QLabel { color: #15428B; font-weight: bold; background: transparent; }"
        "QPushButton { color: #15428B; border: 1px solid #8DB2E3; border-radius: 3px; padding: 0px 6px;"
        " background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #FFFFFF, stop:1 #D7E6F9); }"
        "QPushButton:hover { border-color: #E5B84A;"
        " background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #FFF9E3, stop:1 #FFD978); }"
        "QPushButton:pressed { background: #F7BE57; }"));
    // Both buttons as wide as the wider caption with its padding needs, at least kButtonWidth.
    int buttonWidth = kButtonWidth;
    for (QPushButton* button : {SpeedButton_BufferRandom, SpeedButton_BufferErase}) {
        // Applies the style sheet now; a button not yet shown could otherwise report a size
        // without the padding.
        button->ensurePolished();
        buttonWidth = std::max(buttonWidth, button->sizeHint().width());
    }
    buttonWidth_ = buttonWidth;
    for (QPushButton* button : {SpeedButton_BufferRandom, SpeedButton_BufferErase}) {
        button->setFixedSize(buttonWidth, kButtonHeight);
    }
    // Size from the font: the widest line beside the scroll bar, LinesPerPage lines under the header.
    const QFontMetrics metrics(PaintBox->font());
    lineHeight_ = metrics.height();
    const int textWidth = metrics.horizontalAdvance(QString::fromLatin1(DumpSampleLine));
    const int scrollWidth = ScrollBar_V->sizeHint().width();
    // The 10 is kTextLeft before the text and as much again after it.
    const int width = textWidth + scrollWidth + 10;
    const int dumpHeight = lineHeight_ * linesPerPage_;
    // A line height of 15 and 32 lines, for example, give 480 + 56 = 536 pixels.
    setFixedSize(width, dumpHeight + kHeaderHeight);
    TopPanel->setGeometry(0, 0, width, kHeaderHeight);
    HeaderLabel->setGeometry(0, 0, width, kHeaderHeight);
    const int buttonLeft = width - buttonWidth_ - 15;
    SpeedButton_BufferRandom->move(buttonLeft, 3);
    // The second button starts at 3 + 24 + 2 = 29 and ends at 53, just inside the header's 56.
    SpeedButton_BufferErase->move(buttonLeft, 3 + kButtonHeight + 2);
    PaintBox->setGeometry(0, kHeaderHeight, width - scrollWidth, dumpHeight);
    ScrollBar_V->setGeometry(width - scrollWidth, kHeaderHeight, scrollWidth, dumpHeight);
}

void TForm_CODE::RefreshDumpHeader() {
    HeaderLabel->setText(QStringLiteral("Data Memory Size: %1 kBytes").arg(CodeBufferSize / 1024));
    // A hidden dump needs no repaint: it reads the image afresh when it is next painted.
    if (PaintBox->isVisible()) {
        PaintBox->repaint();
    }
}

int TForm_CODE::ScrollPosition() const {
    return ScrollBar_V->value();
}

void TForm_CODE::PaintDump(QPainter& painter) {
    painter.fillRect(PaintBox->rect(), Qt::white);
    painter.setPen(Qt::black);
    painter.setFont(PaintBox->font());
    // drawText() places the baseline, so the ascent is added to put the top of the first line at
    // 0.
    const int ascent = QFontMetrics(PaintBox->font()).ascent();
    // Both ends are inclusive, and the loop reads BytesPerLine bytes straight from the image for
    // each line, so last has to be a line the image holds.
    const VisibleLines lines = VisibleLinesAt(ScrollBar_V->value(), linesPerPage_);
    std::array<char, DumpLineLength> text{};
    int y = 0;
    for (int line = lines.first; line <= lines.last; ++line, y += lineHeight_) {
        const auto offset = static_cast<std::size_t>(line) * BytesPerLine;
        const std::span<const std::uint8_t, BytesPerLine> bytes(image_.data() + offset, BytesPerLine);
        FormatDumpLine(CodeBufferBase + static_cast<std::uint32_t>(offset), bytes, text.data());
        painter.drawText(kTextLeft, y + ascent,
                         QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size())));
    }
}

bool TForm_CODE::event(QEvent* event) {
    if (event->type() == ui::kDumpRedrawEvent) {
        // Cleared before the repaint, so that a scroll step from here on can post a redraw of its
        // own.
        pendingRedraw_ = false;
        ++redraws_;
        PaintBox->repaint();
        return true;
    }
    return QWidget::event(event);
}

void TForm_CODE::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // The focus is given on the first showing alone; later showings leave it as it was.
    if (!activated_) {
        FirstActivation();
    }
}

void TForm_CODE::FirstActivation() {
    activated_ = true;
    ScrollBar_V->setFocus(Qt::OtherFocusReason);
}

void TForm_CODE::closeEvent(QCloseEvent* event) {
    // Emitted while the window is still visible, so a slot can read its position before it is
    // hidden.
    emit closing();
    event->accept(); // hidden, not destroyed
}

void TForm_CODE::keyPressEvent(QKeyEvent* event) {
    // Escape together with a modifier key does not close the window.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

bool TForm_CODE::eventFilter(QObject* watched, QEvent* event) {
    if (watched == ScrollBar_V && event->type() == QEvent::KeyPress) {
        // The scroll bar alone would take Left as a step down and Right as a step up.
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->modifiers() == Qt::NoModifier &&
            (key->key() == Qt::Key_Left || key->key() == Qt::Key_Right)) {
            // triggerAction() emits actionTriggered as the bar's own steps do, so the redraw is
            // posted by ScrollBar_VScroll(). Returning true keeps the bar from stepping a second
            // time.
            ScrollBar_V->triggerAction(key->key() == Qt::Key_Left ? QAbstractSlider::SliderSingleStepSub
                                                                  : QAbstractSlider::SliderSingleStepAdd);
            return true;
        }
    }
    if (event->type() == QEvent::Wheel) {
        auto* wheel = static_cast<QWheelEvent*>(event);
        if (!FormMouseWheel(wheel)) {
            wheel->ignore();
        }
        return true; // the scroll bar never scrolls on its own: every wheel turn goes through here
    }
    return QWidget::eventFilter(watched, event);
}

void TForm_CODE::ScrollBar_VScroll(int action) {
    // Qt keeps the position inside 0 .. GreatestScrollPosition; thumb dragging redraws on release.
    if (action == QAbstractSlider::SliderMove || action == QAbstractSlider::SliderNoAction) {
        return;
    }
    PostRedraw();
}

bool TForm_CODE::FormMouseWheel(QWheelEvent* event) {
    // A wheel turn with a modifier key or a mouse button held scrolls nothing; eventFilter() then
    // marks it ignored.
    if (event->modifiers() != Qt::NoModifier || event->buttons() != Qt::NoButton) {
        return false;
    }
    const int delta = event->angleDelta().y();
    // setValue() does not emit actionTriggered, so the redraw has to be posted here.
    ScrollBar_V->setValue(WheelScrollPosition(ScrollBar_V->value(), delta, linesPerPage_));
    PostRedraw();
    event->accept();
    return true;
}

void TForm_CODE::PostRedraw() {
    if (pendingRedraw_) {
        return; // one redraw message in the queue serves every scroll step before it
    }
    pendingRedraw_ = true;
    // The event queue owns the event and deletes it. Five quick steps cause one repaint, which
    // reads the bar's value at that time and so shows the final position.
    QCoreApplication::postEvent(this, new QEvent(ui::kDumpRedrawEvent));
}

void TForm_CODE::SpeedButton_BufferEraseClick() {
    Erase(image_);
    // The dump is repainted before the signal goes out, so listeners run with the new contents
    // already on the screen.
    RefreshDumpHeader();
    emit bufferEdited();
    FocusScrollBar();
}

void TForm_CODE::SpeedButton_BufferRandomClick() {
    Randomise(image_);
    RefreshDumpHeader();
    emit bufferEdited();
    FocusScrollBar();
}

void TForm_CODE::FocusScrollBar() {
    // The dump's scroll keys work through the bar, so it gets the focus back after a button click,
    // provided it can take it.
    if (ScrollBar_V->isVisible() && ScrollBar_V->isEnabled()) {
        ScrollBar_V->setFocus(Qt::OtherFocusReason);
    }
}

} // namespace haldrix
