// The CRC-16 entries of the CRC RevEng catalogue, each computed by its own instance of
// boost::crc_optimal (table-driven, built by Boost from the parameters).
#include "checksums/crc_catalogue.h"

#include "platform/ascii_case.h"

#include <array>
#include <boost/crc.hpp>
#include <utility>

namespace haldrix {
namespace {

// name, aliases, poly, init, refin, refout, xorout, check
constexpr std::array<Crc16Algorithm, 31> kCatalogue{{
    {"CRC-16/ARC", "ARC CRC-16 CRC-16/LHA CRC-IBM", 0x8005, 0x0000, true, true, 0x0000, 0xBB3D},
    {"CRC-16/CDMA2000", "", 0xC867, 0xFFFF, false, false, 0x0000, 0x4C06},
    {"CRC-16/CMS", "", 0x8005, 0xFFFF, false, false, 0x0000, 0xAEE7},
    {"CRC-16/DDS-110", "", 0x8005, 0x800D, false, false, 0x0000, 0x9ECF},
    {"CRC-16/DECT-R", "R-CRC-16", 0x0589, 0x0000, false, false, 0x0001, 0x007E},
    {"CRC-16/DECT-X", "X-CRC-16", 0x0589, 0x0000, false, false, 0x0000, 0x007F},
    {"CRC-16/DNP", "", 0x3D65, 0x0000, true, true, 0xFFFF, 0xEA82},
    {"CRC-16/EN-13757", "", 0x3D65, 0x0000, false, false, 0xFFFF, 0xC2B7},
    {"CRC-16/GENIBUS", "CRC-16/DARC CRC-16/EPC CRC-16/EPC-C1G2 CRC-16/I-CODE", 0x1021, 0xFFFF, false, false,
     0xFFFF, 0xD64E},
    {"CRC-16/GSM", "", 0x1021, 0x0000, false, false, 0xFFFF, 0xCE3C},
    {"CRC-16/IBM-3740", "CRC-16/AUTOSAR CRC-16/CCITT-FALSE", 0x1021, 0xFFFF, false, false, 0x0000, 0x29B1},
    {"CRC-16/IBM-SDLC", "CRC-16/ISO-HDLC CRC-16/ISO-IEC-14443-3-B CRC-16/X-25 CRC-B X-25", 0x1021, 0xFFFF,
     true, true, 0xFFFF, 0x906E},
    {"CRC-16/ISO-IEC-14443-3-A", "CRC-A", 0x1021, 0xC6C6, true, true, 0x0000, 0xBF05},
    {"CRC-16/KERMIT", "CRC-16/BLUETOOTH CRC-16/CCITT CRC-16/CCITT-TRUE CRC-16/V-41-LSB CRC-CCITT KERMIT",
     0x1021, 0x0000, true, true, 0x0000, 0x2189},
    {"CRC-16/LJ1200", "", 0x6F63, 0x0000, false, false, 0x0000, 0xBDF4},
    {"CRC-16/M17", "", 0x5935, 0xFFFF, false, false, 0x0000, 0x772B},
    {"CRC-16/MAXIM-DOW", "CRC-16/MAXIM", 0x8005, 0x0000, true, true, 0xFFFF, 0x44C2},
    {"CRC-16/MCRF4XX", "", 0x1021, 0xFFFF, true, true, 0x0000, 0x6F91},
    {"CRC-16/MODBUS", "MODBUS", 0x8005, 0xFFFF, true, true, 0x0000, 0x4B37},
    {"CRC-16/NRSC-5", "", 0x080B, 0xFFFF, true, true, 0x0000, 0xA066},
    {"CRC-16/OPENSAFETY-A", "", 0x5935, 0x0000, false, false, 0x0000, 0x5D38},
    {"CRC-16/OPENSAFETY-B", "", 0x755B, 0x0000, false, false, 0x0000, 0x20FE},
    {"CRC-16/PROFIBUS", "CRC-16/IEC-61158-2", 0x1DCF, 0xFFFF, false, false, 0xFFFF, 0xA819},
    {"CRC-16/RIELLO", "", 0x1021, 0xB2AA, true, true, 0x0000, 0x63D0},
    {"CRC-16/SPI-FUJITSU", "CRC-16/AUG-CCITT", 0x1021, 0x1D0F, false, false, 0x0000, 0xE5CC},
    {"CRC-16/T10-DIF", "", 0x8BB7, 0x0000, false, false, 0x0000, 0xD0DB},
    {"CRC-16/TELEDISK", "", 0xA097, 0x0000, false, false, 0x0000, 0x0FB3},
    {"CRC-16/TMS37157", "", 0x1021, 0x89EC, true, true, 0x0000, 0x26B1},
    {"CRC-16/UMTS", "CRC-16/BUYPASS CRC-16/VERIFONE", 0x8005, 0x0000, false, false, 0x0000, 0xFEE8},
    {"CRC-16/USB", "", 0x8005, 0xFFFF, true, true, 0xFFFF, 0xB4C8},
    {"CRC-16/XMODEM", "CRC-16/ACORN CRC-16/LTE CRC-16/V-41-MSB XMODEM ZMODEM", 0x1021, 0x0000, false, false,
     0x0000, 0x31C3},
}};

// Boost takes the CRC parameters as template arguments, so they must be compile-time constants; an
// entry picked at run time cannot be passed to it. Hence one function is instantiated for each
// catalogue index, and ComputeCrc16 picks among them by number.
template <std::size_t I> std::uint16_t Compute(std::span<const std::uint8_t> data) {
    constexpr Crc16Algorithm a = kCatalogue[I];
    // Boost's argument order differs from the struct's field order: the final XOR comes before the
    // two reflection flags. The object is local, so each call starts again from the entry's
    // initial value and calls share no state.
    boost::crc_optimal<16, a.poly, a.init, a.xorout, a.refin, a.refout> crc;
    crc.process_bytes(data.data(), data.size());
    // checksum() applies the output reflection and the final XOR. Its return type may be wider
    // than 16 bits, hence the cast.
    return static_cast<std::uint16_t>(crc.checksum());
}

using ComputeFn = std::uint16_t (*)(std::span<const std::uint8_t>);

// The pack expansion writes one function pointer for each index, in order: with 31 entries,
// &Compute<0> to &Compute<30>.
template <std::size_t... I>
constexpr std::array<ComputeFn, sizeof...(I)> MakeComputers(std::index_sequence<I...>) {
    return {&Compute<I>...};
}

// kComputers[i] computes the CRC of kCatalogue[i]. The size is taken from the catalogue, so adding
// or moving an entry keeps the two arrays in step.
constexpr auto kComputers = MakeComputers(std::make_index_sequence<kCatalogue.size()>());

// Compares whole words, never parts of them: "CRC-16" matches the second word of "ARC CRC-16
// CRC-16/LHA CRC-IBM", but "CRC" matches none. An empty alias list returns false without
// comparing, so an empty name does not match entries that have no aliases.
bool AmongAliases(std::string_view aliases, std::string_view name) {
    while (!aliases.empty()) {
        const std::size_t blank = aliases.find(' ');
        if (platform::EqualNoCase(aliases.substr(0, blank), name)) {
            return true;
        }
        // The last word has no blank after it, and npos + 1 wraps to 0: without this case the same
        // word would be taken again forever.
        aliases = blank == std::string_view::npos ? std::string_view() : aliases.substr(blank + 1);
    }
    return false;
}

} // namespace

std::span<const Crc16Algorithm> Crc16Catalogue() {
    return kCatalogue;
}

// The pointer refers to the static catalogue, so it stays valid for the whole run and can be
// compared by address.
const Crc16Algorithm* FindCrc16(std::string_view name) {
    for (const Crc16Algorithm& algorithm : kCatalogue) {
        if (platform::EqualNoCase(algorithm.name, name) || AmongAliases(algorithm.aliases, name)) {
            return &algorithm;
        }
    }
    return nullptr;
}

std::uint16_t ComputeCrc16(const Crc16Algorithm& algorithm, std::span<const std::uint8_t> data) {
    // The entry's position is its distance from the start of the array, so the reference must be
    // to the catalogue's own element, not to a copy. For CRC-16/CDMA2000 the distance is 1, which
    // selects Compute<1>.
    const auto index = static_cast<std::size_t>(&algorithm - kCatalogue.data());
    return kComputers.at(index)(data);
}

} // namespace haldrix
