// The icons of the main window's menu items: the desktop's icon theme where it has the
// icon, our own small set (ui/icons, 16 and 32 pixels) otherwise.
#pragma once

#include <QIcon>

namespace haldrix::ui {

enum class MenuIconKind { Open, Save, Reload, Clear, Info, Exit, Write };

QIcon MenuIcon(MenuIconKind kind);
// Our own icon alone, whatever the theme has.
QIcon OwnMenuIcon(MenuIconKind kind);

// The program's icon: the installed one of the icon theme, else the copy in the program.
// Looking it up in the theme reads the theme's folders, so the program shows its own copy
// first and takes the theme's once its window is on the screen.
QIcon ProgramIcon();
QIcon OwnProgramIcon();
inline constexpr const char* kIconName = "com.tarvosyn.Haldrix";
// The desktop entry the package installs (haldrix.desktop: "gtk-launch haldrix" finds it).
inline constexpr const char* kDesktopFileName = "haldrix";

} // namespace haldrix::ui
