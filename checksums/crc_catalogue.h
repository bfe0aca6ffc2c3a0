// The CRC-16 algorithms of the CRC RevEng catalogue ("Catalogue of parametrised CRC
// algorithms", Greg Cook), by their catalogue names, with their parameters in the
// catalogue's model: width 16, polynomial, initial value, input and output reflection,
// final XOR, and the check value (the CRC of the ASCII bytes "123456789").
//
// The programmer library reports a 16-bit CRC of the flash and of a written image without
// saying which algorithm it uses; the program learns it by trying these (crc_learning.h).
// The CRCs are computed by Boost.CRC from the parameters; no table is written by hand.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace haldrix {

struct Crc16Algorithm {
    std::string_view name;    // the catalogue name, e.g. "CRC-16/IBM-3740"
    std::string_view aliases; // other names it is known by, separated by blanks
    std::uint16_t poly;
    std::uint16_t init;
    bool refin;
    bool refout;
    std::uint16_t xorout;
    std::uint16_t check; // the CRC of "123456789"
};

// Every CRC-16 entry of the catalogue, in the catalogue's (alphabetical) order.
std::span<const Crc16Algorithm> Crc16Catalogue();

// The entry named name or one of its aliases (ASCII case ignored), or nullptr.
const Crc16Algorithm* FindCrc16(std::string_view name);

// The CRC of data under the catalogue entry algorithm (which must be one of Crc16Catalogue()).
std::uint16_t ComputeCrc16(const Crc16Algorithm& algorithm, std::span<const std::uint8_t> data);

} // namespace haldrix
