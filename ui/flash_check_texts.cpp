// The status-line texts of Verify and Blank check.
#include "ui/flash_check_texts.h"

#include "device/target_operations.h"

namespace haldrix::ui {

// Turns a flash check's verdict into a short status text and a fuller detail text. An empty status
// text means there is no comparison to report, though the details may still explain why.
std::string FlashCheckStatusText(const FlashCheck& check, std::string_view fileName, bool blank) {
    const std::string file(fileName);
    switch (check.verdict) {
    case FlashVerdict::Matches:
        return blank ? "Flash is blank" : "Flash matches " + file;
    case FlashVerdict::Differs:
        return blank ? "Flash is not blank" : "Flash differs from " + file;
    case FlashVerdict::CrcNotKnown:
    case FlashVerdict::CrcUnlisted:
    case FlashVerdict::NotRead:
        return {};
    }
    // Reached only by a value outside the listed verdicts.
    return {};
}

std::string FlashCheckDetails(const FlashCheck& check, bool blank) {
    switch (check.verdict) {
    case FlashVerdict::Matches:
        // This verdict needs a non-null algorithm; the other cases never read it, so a check that
        // found no algorithm can still be described.
        return std::string(check.algorithm->name) + " " + CrcText(check.imageCrc);
    case FlashVerdict::Differs:
        return "flash " + CrcText(check.flashCrc) + (blank ? ", erased " : ", file ") +
               CrcText(check.imageCrc);
    case FlashVerdict::CrcNotKnown:
        return "The library's CRC is not known yet: write once with this library.";
    case FlashVerdict::CrcUnlisted:
        return "The library's CRC is none of the catalogued CRC-16 algorithms: the flash cannot be compared.";
    case FlashVerdict::NotRead:
        return {};
    }
    return {};
}

} // namespace haldrix::ui
