// The eight visual styles: captions, menu order, distinct looks, and what a style reaches.
#include "ui/style_table.h"

#include <QCheckBox>
#include <QGuiApplication>
#include <QMenu>
#include <QPalette>
#include <QSet>
#include <QStyle>
#include <QVBoxLayout>
#include <array>
#include <gtest/gtest.h>

namespace haldrix {
namespace {

// Looks up theme numbers 0 to 7 in the style table, then applies styles to real, never shown
// widgets and reads back the resulting palette and QStyle. A theme number is both the table key
// and the index into the expected captions. The tests build their own windows, so the state they
// share is the application palette, which one test swaps and puts back at its end.
TEST(StyleTableTest, NumbersCaptionsAndMenuOrder) {
    const char* captions[] = {"Default",           "Office 2007 Obsidian", "Office 2003 Blue",
                              "Office 2003 Olive", "Office 2003 Silver",   "Office 2007 Luna",
                              "Windows 98",        "Office 2007 Silver"};
    for (int theme = 0; theme < 8; ++theme) {
        ASSERT_NE(FindVisualStyle(theme), nullptr);
        EXPECT_EQ(FindVisualStyle(theme)->theme, theme);
        EXPECT_EQ(FindVisualStyle(theme)->caption, captions[theme]);
    }
    EXPECT_EQ(FindVisualStyle(-1), nullptr);
    EXPECT_EQ(FindVisualStyle(8), nullptr);
    EXPECT_EQ(StyleMenuOrder, (std::array<int, 8>{0, 5, 1, 7, 2, 3, 4, 6}));
}

TEST(StyleTableTest, EveryThemeLooksDifferentAndReachesTheWholeWindow) {
    // Collects one panel colour per theme; a set drops duplicates, so a size of 8 at the end
    // proves that no two themes share a colour.
    QSet<QRgb> windowColours;
    for (int theme = 0; theme < 8; ++theme) {
        QWidget window;
        auto* box = new QCheckBox(QStringLiteral("box"), &window);
        // The menu hangs below the check box, not directly below the window, and is a window of
        // its own, so the style must reach nested children and separate windows.
        auto* menu = new QMenu(box);
        ASSERT_TRUE(ApplyStyleToWindow(&window, theme));
        windowColours.insert(window.palette().color(QPalette::Window).rgb());
        EXPECT_EQ(box->style(), window.style()) << theme;
        EXPECT_EQ(menu->style(), window.style()) << theme;
        EXPECT_EQ(menu->palette().color(QPalette::Window), window.palette().color(QPalette::Window)) << theme;
        EXPECT_EQ(box->palette().color(QPalette::Window), window.palette().color(QPalette::Window)) << theme;
        // The comparison works both ways: theme 6 must use Qt's "windows" style, and the other
        // seven must not.
        const bool classic = theme == 6;
        EXPECT_EQ(window.style()->name().compare(QStringLiteral("windows"), Qt::CaseInsensitive) == 0,
                  classic)
            << theme << " " << window.style()->name().toStdString();
    }
    EXPECT_EQ(windowColours.size(), 8);
}

TEST(StyleTableTest, ObsidianIsDarkWithLightText) {
    QWidget window;
    ApplyStyleToWindow(&window, 1);
    EXPECT_LT(window.palette().color(QPalette::Window).lightness(), 100);
    EXPECT_GT(window.palette().color(QPalette::WindowText).lightness(), 200);
}

// A dark desktop palette: Default turns dark with light text, the window and its separate
// windows (menus) alike; the named styles look as on a light desktop.
TEST(StyleTableTest, DefaultFollowsADarkDesktopAndTheNamedStylesStay) {
    // Recorded before the palette is swapped, as the reference for the comparisons below.
    std::array<QRgb, 8> light{};
    for (int theme = 0; theme < 8; ++theme) {
        light[static_cast<std::size_t>(theme)] = PanelColour(theme);
    }
    const QPalette desktop = QGuiApplication::palette();
    QPalette dark = desktop;
    dark.setColor(QPalette::Window, QColor(0x20, 0x20, 0x20));
    dark.setColor(QPalette::WindowText, QColor(0xF0, 0xF0, 0xF0));
    QGuiApplication::setPalette(dark);
    QWidget window;
    auto* menu = new QMenu(&window);
    ASSERT_TRUE(ApplyStyleToWindow(&window, 0));
    EXPECT_LT(window.palette().color(QPalette::Window).lightness(), 100);
    EXPECT_GT(window.palette().color(QPalette::WindowText).lightness(), 200);
    // The dark palette sets just Window and WindowText, so on a light desktop a dark Base has to
    // come from the style itself.
    EXPECT_LT(window.palette().color(QPalette::Base).lightness(), 100);
    EXPECT_EQ(menu->palette().color(QPalette::Window), window.palette().color(QPalette::Window));
    for (int theme = 1; theme < 8; ++theme) {
        EXPECT_EQ(PanelColour(theme), light[static_cast<std::size_t>(theme)]) << theme;
    }
    QGuiApplication::setPalette(desktop);
    // Default must return to its first colour, so a colour kept from the dark palette would fail
    // here.
    EXPECT_EQ(PanelColour(0), light[0]);
}

TEST(StyleTableTest, UnknownThemeChangesNothing) {
    QWidget window;
    const QPalette before = window.palette();
    QStyle* style = window.style();
    EXPECT_FALSE(ApplyStyleToWindow(&window, 8));
    EXPECT_FALSE(ApplyStyleToWindow(&window, -1));
    // Theme 0 is valid, so the null window alone causes this refusal.
    EXPECT_FALSE(ApplyStyleToWindow(nullptr, 0));
    EXPECT_EQ(window.style(), style);
    EXPECT_EQ(window.palette(), before);
}

} // namespace
} // namespace haldrix
