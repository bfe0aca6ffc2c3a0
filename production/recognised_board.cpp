// Telling a board already programmed by its flash CRC, and what is said of it.
#include "production/recognised_board.h"

namespace haldrix::production {

std::optional<records::UnitRow> RecognisedBoard(std::uint16_t flashCrc,
                                                const std::vector<records::UnitRow>& recent) {
    for (const records::UnitRow& unit : recent) {
        if (unit.flashCrc && *unit.flashCrc == flashCrc) {
            return unit;
        }
    }
    return std::nullopt;
}

std::string RecognisedText(const records::UnitRow& held) {
    // "2026-12-16T10:42:01.123Z": hours and minutes from characters 11 to 15.
    const std::string when = held.finished.size() >= 16 ? held.finished.substr(11, 5) : held.finished;
    const std::string serial = held.serial ? "serial " + std::to_string(*held.serial) : "its image";
    return "this board already holds " + serial + " (unit " + std::to_string(held.unit) + ", " + when + ", " +
           held.station + "): remove it, or rework it with --rework";
}

} // namespace haldrix::production
