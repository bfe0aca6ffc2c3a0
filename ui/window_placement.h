// Where a window goes when its stored place would leave it (or its title bar and menu
// bar) outside every screen.
#pragma once

#include <QList>
#include <QPoint>
#include <QRect>

class QWidget;

namespace haldrix::ui {

// frame: the window's outer rectangle (title bar and borders included) at its stored
// place; screens: the usable area of each screen. Gives the stored top-left when the
// whole frame lies on the screens (one or several side by side); otherwise the top-left
// of the nearest place, on one screen, where the whole frame shows. A frame larger than
// a screen keeps its top-left corner (title bar and menu bar) on that screen. With no
// screen at all the stored place is kept.
QPoint PlaceOnScreens(const QRect& frame, const QList<QRect>& screens);

// Makes a dialog or box open above every window of the program (the dump window stays on top
// of other windows, so the dialog does too) and centred on anchor when that is a shown window
// (a dialog with a parent is centred on its parent). Call before the dialog is shown.
void OpenAboveProgram(QWidget& dialog, const QWidget* anchor);

} // namespace haldrix::ui
