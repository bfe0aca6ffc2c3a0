// Windows: Qt's fonts come from the system's font engine, which has nothing to read ahead.
#include "ui/font_preload.h"

namespace haldrix::ui {

FontPreload::FontPreload() = default;

FontPreload::~FontPreload() = default;

} // namespace haldrix::ui
