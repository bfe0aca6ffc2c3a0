// The font configuration read ahead with fontconfig, the library Qt asks for fonts on Linux:
// FcInit loads the configuration once per process, and Qt's later FcInit finds it loaded.
#include "ui/font_preload.h"

#include <fontconfig/fontconfig.h>
#include <system_error>

namespace haldrix::ui {

FontPreload::FontPreload() {
    try {
        thread_ = std::thread([] { FcInit(); });
    } catch (const std::system_error&) {
        // No thread to be had: Qt reads the configuration itself when it first needs a font.
    }
}

FontPreload::~FontPreload() {
    if (thread_.joinable()) {
        thread_.join();
    }
}

} // namespace haldrix::ui
