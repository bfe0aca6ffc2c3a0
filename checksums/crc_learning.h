// Learning which CRC-16 a programmer library uses, from its good writes.
//
// A good write is one whose flash CRC, read back, equals the CRC the write reported for
// the image: then that CRC is the library's CRC of the image. Every catalogue algorithm
// that gives the same CRC for the image stays a candidate, the others are dropped; each
// later good write narrows the candidates again. One candidate left: that is the library's
// CRC. None left: the library uses a CRC in no catalogue, and nothing is ever taken for it.
//
// A 16-bit CRC agrees with another by chance for one image in 65,536, so a write where two
// algorithms agree leaves both until a later write tells them apart; and an algorithm
// learned once is still checked at every later good write and dropped if it disagrees.
#pragma once

#include "checksums/crc_catalogue.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace haldrix {

struct CrcKnowledge {
    bool learning = false;                         // a good write has been seen
    std::vector<const Crc16Algorithm*> candidates; // still possible (meaningful while learning)

    // The library's CRC once exactly one candidate is left, else nullptr.
    const Crc16Algorithm* Learned() const {
        return learning && candidates.size() == 1 ? candidates[0] : nullptr;
    }
    // Good writes were seen and no catalogue algorithm gives their CRCs.
    bool Unlisted() const { return learning && candidates.empty(); }
    friend bool operator==(const CrcKnowledge&, const CrcKnowledge&) = default;
};

// What is known after one more good write of image whose CRC the library reported as crc.
// Before the first good write every catalogue algorithm is a candidate.
CrcKnowledge LearnFromGoodWrite(const CrcKnowledge& known, std::span<const std::uint8_t> image,
                                std::uint16_t crc);

// The knowledge as the lines of its state file, and back; nullopt for a text that is not one.
std::string FormatCrcKnowledge(const CrcKnowledge& known);
std::optional<CrcKnowledge> ParseCrcKnowledge(std::string_view text);

} // namespace haldrix
