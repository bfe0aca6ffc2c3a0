// The status-line texts of the main window's Verify and Blank check (a pure function, so
// the window only shows what it returns).
#pragma once

#include "device/flash_check.h"

#include <string>
#include <string_view>

namespace haldrix::ui {

// "Flash matches FW.HEX (CRC-16/IBM-3740 0x3A7C)", "Flash differs from FW.HEX (flash 0x1234,
// file 0x3A7C)", "Flash is blank (...)", "Flash is not blank (flash 0x1234, erased 0x97DF)",
// the reason when the library's CRC is not known, "" when the operation reported its own
// failure. blank: against the erased image; fileName: what verify compared with.
std::string FlashCheckStatusText(const FlashCheck& check, std::string_view fileName, bool blank);

} // namespace haldrix::ui
