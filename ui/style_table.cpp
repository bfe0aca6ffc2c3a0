// The looks behind the eight visual styles: a Qt style and a palette for each theme number.
#include "ui/style_table.h"

#include <QApplication>
#include <QColor>
#include <QPalette>
#include <QPointer>
#include <QStyle>
#include <QStyleFactory>
#include <QWidget>

namespace haldrix {
namespace {

struct Look {
    bool classic;   // the classic Windows style instead of Fusion
    QRgb window;    // dialog and panel background
    QRgb base;      // edit fields, lists, the Options panel
    QRgb button;    // button faces (Fusion shades its gradients from it)
    QRgb text;      // text on window, base and buttons
    QRgb highlight; // selection and focus
    QRgb highlightedText;
    QRgb disabledText;
};

// By theme number, as StyleTable.
constexpr Look kLooks[] = {
    // Default: warm light grey with the familiar blue selection.
    {false, 0xFFEEEDE5, 0xFFFFFFFF, 0xFFF7F6F1, 0xFF1E1E1E, 0xFF3169C6, 0xFFFFFFFF, 0xFF9D9C94},
    // Office 2007 Obsidian: dark charcoal with an amber selection.
    {false, 0xFF333336, 0xFF4B4B50, 0xFF4C4C52, 0xFFEDEDED, 0xFFF0A53A, 0xFF1A1A1A, 0xFF8A8A90},
    // Office 2003 Blue: sky blue panels, pale blue buttons, navy selection.
    {false, 0xFFC4DAF7, 0xFFF5F9FF, 0xFFE1EDFD, 0xFF0F2A57, 0xFF2F62B8, 0xFFFFFFFF, 0xFF7A8FB0},
    // Office 2003 Olive: olive-green panels and moss selection.
    {false, 0xFFDFE3C3, 0xFFFBFCF2, 0xFFF0F2DD, 0xFF2E3318, 0xFF667536, 0xFFFFFFFF, 0xFF9A9E80},
    // Office 2003 Silver: lavender-grey panels and a slate selection.
    {false, 0xFFDCDBE6, 0xFFFAFAFD, 0xFFF0EFF6, 0xFF25253A, 0xFF6E6E9A, 0xFFFFFFFF, 0xFF9897A8},
    // Office 2007 Luna: light Luna blue with dark blue text and a golden selection.
    {false, 0xFFBFD8F5, 0xFFFFFFFF, 0xFFDCEAFC, 0xFF15428B, 0xFFF8C85A, 0xFF202020, 0xFF8DA2C2},
    // Windows 98: the classic grey, navy selection, classic bevels.
    {true, 0xFFC0C0C0, 0xFFFFFFFF, 0xFFC0C0C0, 0xFF000000, 0xFF000080, 0xFFFFFFFF, 0xFF808080},
    // Office 2007 Silver: cool silver with graphite text and a steel-blue selection.
    {false, 0xFFE3E6EB, 0xFFFFFFFF, 0xFFF4F5F7, 0xFF3B3B3B, 0xFF8EAAD6, 0xFF101010, 0xFFA3A6AB},
};
static_assert(std::size(kLooks) == StyleTable.size());

// Default on a dark desktop: the same look in the dark, with the same blue selection.
constexpr Look kDarkDefault{false,      0xFF2D2D30, 0xFF1E1E1E, 0xFF3C3C40,
                            0xFFE8E8E8, 0xFF3169C6, 0xFFFFFFFF, 0xFF8A8A8A};

// The desktop's palette (the platform's, which the program never replaces) is dark.
bool DesktopIsDark() {
    return QGuiApplication::palette().color(QPalette::Window).lightness() < 128;
}

// Default follows the desktop, light or dark; the seven named styles are their own.
const Look& LookFor(int theme) {
    return theme == 0 && DesktopIsDark() ? kDarkDefault : kLooks[theme];
}

QStyle* SharedStyle(bool classic) {
    // Owned by the application object; recreated should a later application need them again.
    static QPointer<QStyle> fusion;
    static QPointer<QStyle> windows;
    QPointer<QStyle>& slot = classic ? windows : fusion;
    if (slot == nullptr) {
        slot = QStyleFactory::create(classic ? QStringLiteral("Windows") : QStringLiteral("Fusion"));
        if (slot == nullptr) {
            slot = QStyleFactory::create(QStringLiteral("Fusion"));
        }
        if (slot != nullptr) {
            slot->setParent(qApp); // lives as long as the application
        }
    }
    return slot;
}

QPalette PaletteFor(const Look& look) {
    const QColor window(look.window);
    const QColor button(look.button);
    QPalette palette(button, window);
    palette.setColor(QPalette::Window, window);
    palette.setColor(QPalette::Base, QColor(look.base));
    palette.setColor(QPalette::AlternateBase, QColor(look.window).lighter(106));
    palette.setColor(QPalette::Button, button);
    for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText, QPalette::ToolTipText}) {
        palette.setColor(role, QColor(look.text));
    }
    palette.setColor(QPalette::ToolTipBase, QColor(look.base));
    palette.setColor(QPalette::Highlight, QColor(look.highlight));
    palette.setColor(QPalette::HighlightedText, QColor(look.highlightedText));
    palette.setColor(QPalette::PlaceholderText, QColor(look.disabledText));
    for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText}) {
        palette.setColor(QPalette::Disabled, role, QColor(look.disabledText));
    }
    const bool dark = window.lightness() < 128;
    palette.setColor(QPalette::Light, button.lighter(dark ? 130 : 115));
    palette.setColor(QPalette::Midlight, button.lighter(dark ? 115 : 105));
    palette.setColor(QPalette::Mid, button.darker(dark ? 115 : 125));
    palette.setColor(QPalette::Dark, button.darker(dark ? 140 : 160));
    palette.setColor(QPalette::Shadow, dark ? QColor(0x10, 0x10, 0x10) : QColor(0x40, 0x40, 0x40));
    palette.setColor(QPalette::Link, dark ? QColor(look.highlight) : QColor(look.highlight).darker(110));
    if (look.classic) {
        palette.setColor(QPalette::Light, QColor(0xFF, 0xFF, 0xFF));
        palette.setColor(QPalette::Midlight, QColor(0xDF, 0xDF, 0xDF));
        palette.setColor(QPalette::Mid, QColor(0xA0, 0xA0, 0xA0));
        palette.setColor(QPalette::Dark, QColor(0x80, 0x80, 0x80));
        palette.setColor(QPalette::Shadow, QColor(0x00, 0x00, 0x00));
    }
    return palette;
}

} // namespace

const VisualStyle* FindVisualStyle(int theme) {
    if (theme < 0 || theme >= static_cast<int>(StyleTable.size())) {
        return nullptr;
    }
    return &StyleTable[static_cast<std::size_t>(theme)];
}

QRgb PanelColour(int theme) {
    return FindVisualStyle(theme) != nullptr ? LookFor(theme).window : QRgb{0};
}

bool ApplyStyleToWindow(QWidget* window, int theme) {
    if (window == nullptr || FindVisualStyle(theme) == nullptr) {
        return false;
    }
    const Look& look = LookFor(theme);
    QStyle* style = SharedStyle(look.classic);
    const QPalette palette = PaletteFor(look);
    window->setProperty(kThemeProperty, theme);
    QList<QWidget*> widgets = window->findChildren<QWidget*>();
    widgets.prepend(window);
    for (QWidget* widget : widgets) {
        if (style != nullptr && widget->style() != style) {
            widget->setStyle(style);
        }
        // Palettes reach child widgets by themselves, but not separate windows such as menus.
        if (widget == window || widget->isWindow()) {
            widget->setPalette(palette);
        }
    }
    return true;
}

} // namespace haldrix
