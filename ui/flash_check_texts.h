// The status-line texts of the main window's Verify and Blank check (a pure function, so
// the window only shows what it returns).
#pragma once

#include "device/flash_check.h"

#include <string>
#include <string_view>

namespace haldrix::ui {

// The status line's text, short for the narrow window: "Flash matches FW.HEX", "Flash
// differs from FW.HEX", "Flash is blank", "Flash is not blank"; "" when nothing was compared.
// blank: against the erased image; fileName: what verify compared with.
std::string FlashCheckStatusText(const FlashCheck& check, std::string_view fileName, bool blank);

// What the status line's hint adds, "CRC-16/IBM-3740 0x3A7C" or "flash 0x1234, file 0x3A7C"
// ("erased" for blank); for a library whose CRC is not known, the sentence its error box shows.
std::string FlashCheckDetails(const FlashCheck& check, bool blank);

} // namespace haldrix::ui
