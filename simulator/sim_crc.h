// The simulated library's 16-bit CRC, as FT9SIM_CRC chooses it (read at every call):
//
//   unset or empty    CRC-16/IBM-3740 (CRC-16/CCITT-FALSE: polynomial 0x1021, initial value
//                     0xFFFF, no reflection, no final XOR); "123456789" gives 0x29B1
//   a catalogue name  that CRC-16 of the CRC RevEng catalogue (a name or an alias, any case)
//   unlisted          polynomial 0x8005, initial value 0x1D0F, no reflection, final XOR
//                     0x5555: in no catalogue, so nothing can learn it
//
// Any other value is the default. Every CRC is computed by Boost.CRC.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace ft9sim {

inline constexpr std::string_view kUnlistedCrc = "unlisted";

// The CRC of data under the algorithm that name selects (as FT9SIM_CRC would).
std::uint16_t Crc16Named(std::string_view name, const std::uint8_t* data, std::size_t length);

// The CRC of data under the algorithm FT9SIM_CRC selects now.
std::uint16_t Crc16(const std::uint8_t* data, std::size_t length);

} // namespace ft9sim
