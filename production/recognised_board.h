// A board already programmed, told by its flash CRC before a serial is claimed for it.
//
// Each good write's row keeps the flash CRC read back from the board: that of the image with
// the unit's serial in it. A board whose flash CRC equals one recorded after one of this
// station's last kRecentUnitsCompared good writes of the same image holds that unit's image
// and serial (a restarted run, a board put back on the fixture). The CRC has 16 bits: a board
// that holds something else matches one recorded unit by chance once in 65,536, so at most
// kRecentUnitsCompared in 65,536 such boards (1 in 3,277) are held back wrongly; they are
// removed, never written with another board's serial. A unit whose write was interrupted
// (the run killed during it) has no CRC recorded: its image with its serial is compared under
// the library's CRC, once that is known.
#pragma once

#include "records/production_records.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace haldrix::production {

inline constexpr unsigned kRecentUnitsCompared = 20;

// The recorded unit whose image the board holds (recent: the newest first), or nothing: a
// unit whose flash CRC was recorded, or, when its write was interrupted before that (no CRC
// recorded), whose image with its serial (a counter's or a list's) has the board's CRC under
// the library's CRC (imageCrc: nothing while it is not known, and such units are then not
// compared).
std::optional<records::UnitRow> RecognisedBoard(
    std::uint16_t flashCrc, const std::vector<records::UnitRow>& recent,
    const std::function<std::optional<std::uint16_t>(const records::UnitRow& unit)>& imageCrc = {});

// "this board already holds serial 1000 (unit 12, 10:42, bench-2): remove it, or rework it
// with --rework" (a list's value in the serial's place; the time of the unit's end, or of its start when it
// was interrupted; UTC hours and minutes).
std::string RecognisedText(const records::UnitRow& held);

} // namespace haldrix::production
