// CRC-16/CCITT-FALSE, table driven.
#include "simulator/sim_crc.h"

#include <array>

namespace ft9sim {

namespace {
constexpr std::array<std::uint16_t, 256> MakeTable() {
    std::array<std::uint16_t, 256> table{};
    for (unsigned i = 0; i < 256; ++i) {
        unsigned value = i << 8;
        for (int bit = 0; bit < 8; ++bit) {
            value = (value & 0x8000u) != 0 ? (value << 1) ^ 0x1021u : value << 1;
        }
        table[i] = static_cast<std::uint16_t>(value & 0xFFFFu);
    }
    return table;
}
constexpr auto kTable = MakeTable();
} // namespace

std::uint16_t Crc16(const std::uint8_t* data, std::size_t length, std::uint16_t crc) {
    for (std::size_t i = 0; i < length; ++i) {
        crc = static_cast<std::uint16_t>((crc << 8) ^ kTable[((crc >> 8) ^ data[i]) & 0xFFu]);
    }
    return crc;
}

} // namespace ft9sim
