// The eight visual styles of the Options dialog and how a window takes one on.
//
// Each theme number keeps its caption; the look is ours: a Qt style (Fusion, or the
// classic Windows style for "Windows 98") with a palette and a few style-sheet touches.
// A style applied to a window reaches every widget in it at that moment (its menus
// included). An unknown theme number restyles nothing.
#pragma once

#include <QRgb>
#include <array>
#include <string_view>

class QWidget;

namespace haldrix {

struct VisualStyle {
    int theme;
    std::string_view caption;
};

// By theme number: entry i has theme number i.
inline constexpr std::array<VisualStyle, 8> StyleTable{{
    {0, "Default"},
    {1, "Office 2007 Obsidian"},
    {2, "Office 2003 Blue"},
    {3, "Office 2003 Olive"},
    {4, "Office 2003 Silver"},
    {5, "Office 2007 Luna"},
    {6, "Windows 98"},
    {7, "Office 2007 Silver"},
}};

// The order of the items in the style menu (theme numbers).
inline constexpr std::array<int, 8> StyleMenuOrder{0, 5, 1, 7, 2, 3, 4, 6};

// The entry of a theme number, or nullptr when the number is not in the table.
const VisualStyle* FindVisualStyle(int theme);

// The panel colour of a theme (the background of the main window's controls), on the
// desktop as it is now; 0 when the theme is unknown.
QRgb PanelColour(int theme);

// The window property that holds the theme ApplyStyleToWindow gave it.
inline constexpr char kThemeProperty[] = "haldrixTheme";
// Gives the window and all its widgets the look of the theme. Returns false and changes
// nothing when the theme is unknown or the window is null. "Default" follows the desktop's
// palette: light on a light desktop, dark on a dark one; the other seven never change.
bool ApplyStyleToWindow(QWidget* window, int theme);

} // namespace haldrix
