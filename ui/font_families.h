// The font families a window asks for, narrowed to the ones this system has.
#pragma once

#include <QStringList>

namespace haldrix::ui {

// Of the families wanted, in their order, those the font database holds; all of them when it
// holds none (Qt's own fallbacks then choose). A family that is not installed costs Qt a search
// for its fallbacks when a font of it is first matched, and the next family is taken anyway.
QStringList InstalledFamilies(const QStringList& wanted);

} // namespace haldrix::ui
