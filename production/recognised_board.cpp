// Telling a board already programmed by its flash CRC, and what is said of it.
#include "production/recognised_board.h"

namespace haldrix::production {

std::optional<records::UnitRow>
RecognisedBoard(std::uint16_t flashCrc, const std::vector<records::UnitRow>& recent,
                const std::function<std::optional<std::uint16_t>(const records::UnitRow& unit)>& imageCrc) {
    for (const records::UnitRow& unit : recent) {
        if (unit.flashCrc && *unit.flashCrc == flashCrc) {
            return unit;
        }
        if (!unit.flashCrc && (unit.serial || !unit.serialValue.empty()) && imageCrc) {
            if (const auto crc = imageCrc(unit); crc && *crc == flashCrc) {
                return unit;
            }
        }
    }
    return std::nullopt;
}

std::string RecognisedText(const records::UnitRow& held) {
    // "2026-12-16T10:42:01.123Z": hours and minutes from characters 11 to 15 (of its start when
    // the unit was interrupted).
    const std::string& time = held.finished.empty() ? held.started : held.finished;
    const std::string when = time.size() >= 16 ? time.substr(11, 5) : time;
    const std::string shown = records::SerialShown(held);
    const std::string serial = shown.empty() ? "its image" : "serial " + shown;
    return "this board already holds " + serial + " (unit " + std::to_string(held.unit) + ", " + when + ", " +
           held.station + "): remove it, or rework it with --rework";
}

} // namespace haldrix::production
