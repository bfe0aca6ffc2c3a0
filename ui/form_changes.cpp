// The History window with the program's change log.
#include "ui/form_changes.h"

#include "ui/font_families.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QScreen>
#include <QVBoxLayout>
#include <algorithm>

namespace haldrix {
namespace {

// Shows a fixed list of text lines in a read-only box that fills a window of fixed size. The
// constructor sets up the bare window; setVisible() has EnsureBuilt() make the box before the
// first showing, and later showings use the same one. ShowHistory() centres the window once and
// afterwards leaves it where the user put it.
constexpr int kClientWidth = 527;
constexpr int kClientHeight = 308;
constexpr std::string_view kRule =
    "-------------------------------------------------------------------------";
static_assert(kRule.size() == 73);

} // namespace

// The header repeats the count of 8, so a new line needs both changed. With fewer entries than the
// count, the rest would be empty views and show as blank lines.
const std::array<std::string_view, 8> ChangeLogLines{
    "v1.10", kRule, " - Reset options modified", " - User Interface modifications", "",
    "v1.00", kRule, "- Initial Release",
};

TForm_Changes::TForm_Changes(QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::WindowStaysOnTopHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                          Qt::MSWindowsFixedSizeDialogHint) {
    setObjectName(QStringLiteral("Form_Changes"));
    setWindowTitle(QStringLiteral("History"));
    setFixedSize(kClientWidth, kClientHeight);
    QFont font;
    font.setFamilies(ui::InstalledFamilies(
        {QStringLiteral("Tahoma"), QStringLiteral("DejaVu Sans"), QStringLiteral("Liberation Sans")}));
    font.setPixelSize(11);
    // Set on the window, so that the text box made later inherits it.
    setFont(font);
}

void TForm_Changes::setVisible(bool visible) {
    if (visible) {
        // Built before the base class shows the window, so that the layout is in place for the
        // first paint.
        EnsureBuilt();
    }
    QWidget::setVisible(visible);
}

// The text box with the log, laid out in the window's font: made when the window first shows.
void TForm_Changes::EnsureBuilt() {
    // The pointer doubles as the mark that the box and its layout exist.
    if (Memo_Changes != nullptr) {
        return;
    }
    Memo_Changes = new QPlainTextEdit(this);
    Memo_Changes->setObjectName(QStringLiteral("Memo_Changes"));
    Memo_Changes->setReadOnly(true);
    Memo_Changes->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    Memo_Changes->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Memo_Changes->setLineWrapMode(QPlainTextEdit::NoWrap);
    QStringList lines;
    for (std::string_view line : ChangeLogLines) {
        lines << QString::fromLatin1(line.data(), static_cast<qsizetype>(line.size()));
    }
    Memo_Changes->setPlainText(lines.join(QLatin1Char('\n')));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(Memo_Changes);
}

void TForm_Changes::ShowHistory() {
    if (!shownBefore_) {
        shownBefore_ = true;
        if (const QScreen* screen = QGuiApplication::primaryScreen()) {
            const QRect area = screen->availableGeometry();
            // On a screen smaller than the window the centred position would be negative: 500 wide
            // gives -13. The larger value keeps the left and top edges in view.
            move(std::max(area.left(), area.left() + (area.width() - width()) / 2),
                 std::max(area.top(), area.top() + (area.height() - height()) / 2));
        }
    }
    show();
    raise();
    activateWindow();
}

void TForm_Changes::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

} // namespace haldrix
