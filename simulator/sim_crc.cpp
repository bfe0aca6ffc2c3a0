// The simulated library's CRC: a catalogue algorithm by name, or the unlisted one.
#include "simulator/sim_crc.h"

#include "checksums/crc_catalogue.h"

#include <boost/crc.hpp>
#include <cstdlib>

namespace ft9sim {

std::uint16_t Crc16Named(std::string_view name, const std::uint8_t* data, std::size_t length) {
    if (name == kUnlistedCrc) {
        // The template arguments are width, polynomial, initial value, final XOR, then input and
        // output reflection.
        boost::crc_optimal<16, 0x8005, 0x1D0F, 0x5555, false, false> crc;
        crc.process_bytes(data, length);
        return static_cast<std::uint16_t>(crc.checksum());
    }
    const haldrix::Crc16Algorithm* algorithm = haldrix::FindCrc16(name);
    if (algorithm == nullptr) {
        // A name the lookup does not know ends here, and the caller is not told.
        algorithm = haldrix::FindCrc16("CRC-16/IBM-3740");
    }
    return haldrix::ComputeCrc16(*algorithm, {data, length});
}

std::uint16_t Crc16(const std::uint8_t* data, std::size_t length) {
    const char* name = std::getenv("FT9SIM_CRC");
    // getenv gives null for an unset variable, and a string_view must not be built from null.
    return Crc16Named(name != nullptr ? name : "", data, length);
}

} // namespace ft9sim
