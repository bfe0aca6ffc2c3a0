// The simulated target's 16-bit CRC: CRC-16/CCITT-FALSE (polynomial 0x1021, initial value
// 0xFFFF, no reflection, no final XOR). "123456789" gives 0x29B1.
#pragma once

#include <cstddef>
#include <cstdint>

namespace ft9sim {

std::uint16_t Crc16(const std::uint8_t* data, std::size_t length, std::uint16_t crc = 0xFFFF);

} // namespace ft9sim
