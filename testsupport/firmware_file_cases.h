// Firmware files that are not what the user thinks they are, in the shapes real files have:
// a build for another chip, a download cut short, two files joined, a DOS end of file, a
// micro:bit universal HEX, a record across the end of the 256 KiB, bad lines, a typo that
// would pass the checksum, overlapping records, ELF executables of the FT32 linker and of
// another chip. One table,
// run through the reader, the window's load and haldrix-cli, so that all three say the same.
#pragma once

#include "testsupport/elf_file.h"

#include <cstdint>
#include <cstdio>
#include <ostream>
#include <string>
#include <vector>

namespace haldrix::testing {

// A record line with a correct checksum and CR LF.
inline std::string HexRecord(unsigned type, unsigned offset, const std::vector<std::uint8_t>& data) {
    char field[16];
    unsigned sum = static_cast<unsigned>(data.size()) + (offset >> 8) + (offset & 0xFF) + type;
    std::snprintf(field, sizeof field, ":%02X%04X%02X", static_cast<unsigned>(data.size()), offset, type);
    std::string line = field;
    for (const std::uint8_t b : data) {
        std::snprintf(field, sizeof field, "%02X", b);
        line += field;
        sum += b;
    }
    std::snprintf(field, sizeof field, "%02X\r\n", (256 - sum % 256) % 256);
    return line + field;
}

// Sixteen bytes first, first + 1, ... as a data record at offset.
inline std::string HexData16(unsigned offset, std::uint8_t first) {
    std::vector<std::uint8_t> data(16);
    for (unsigned i = 0; i < 16; ++i) {
        data[i] = static_cast<std::uint8_t>(first + i);
    }
    return HexRecord(0x00, offset, data);
}

// The upper 16 bits of the address of the data records that follow.
inline std::string HexBase(unsigned upper) {
    return HexRecord(0x04, 0, {static_cast<std::uint8_t>(upper >> 8), static_cast<std::uint8_t>(upper)});
}

inline const std::string kHexEnd = ":00000001FF\r\n";

struct FirmwareFileCase {
    const char* name;
    const char* file; // the file's name
    std::string text;
    std::string failure{};               // the message of a failed load; empty when it loads
    std::vector<std::string> warnings{}; // of a good load, in the order they are shown
    std::uint32_t probe = 0;             // on a good load: an address the file sets ...
    std::uint8_t value = 0;              // ... and its byte
};

// Rows show as their name in test output.
inline void PrintTo(const FirmwareFileCase& c, std::ostream* os) {
    *os << c.name;
}

inline const std::vector<FirmwareFileCase>& FirmwareFileCases() {
    static const std::vector<FirmwareFileCase> cases = {
        {.name = "CleanFile",
         .file = "clean.hex",
         .text = HexData16(0, 0x10) + HexData16(0x10, 0x20) + kHexEnd,
         .probe = 0x1F,
         .value = 0x2F},
        // A Keil build for an STM32: all of it at 0x08000000.
        {.name = "BuildForAnotherChip",
         .file = "Template.hex",
         .text = HexBase(0x0800) + HexData16(0, 0x00) + HexData16(0x10, 0x10) + kHexEnd,
         .failure = "No data for the 256 KiB program memory in Template.hex (lowest address 0x08000000)"},
        // An AVR32 build at 0x80000000, behind a start address record.
        {.name = "BuildAt2GiB",
         .file = "avr32.hex",
         .text = HexBase(0x8000) + HexData16(0x0000, 0x00) + HexRecord(0x05, 0, {0x80, 0, 0, 0}) + kHexEnd,
         .failure = "No data for the 256 KiB program memory in avr32.hex (lowest address 0x80000000)"},
        {.name = "OnlyTheEndRecord",
         .file = "nothing.hex",
         .text = kHexEnd,
         .failure = "No data for the 256 KiB program memory in nothing.hex (no data records)"},
        // A download cut short: no end-of-file record.
        {.name = "NoEndRecord",
         .file = "cut.hex",
         .text = HexData16(0, 0x10) + HexData16(0x10, 0x20),
         .warnings = {"No end-of-file record: the file may be cut short"},
         .probe = 0x10,
         .value = 0x20},
        // cat softdevice.hex app.hex: the second file after the first one's end record.
        {.name = "RecordsAfterTheEndRecord",
         .file = "joined.hex",
         .text = HexData16(0, 0x10) + kHexEnd + HexBase(0x0001) + HexData16(0x0000, 0x40) + kHexEnd,
         .warnings = {"3 records follow the end-of-file record and were applied (the first on line 3)"},
         .probe = 0x10000,
         .value = 0x40},
        // Keil C51 ends its files with a DOS end-of-file byte.
        {.name = "CtrlZAfterTheLastLine",
         .file = "c51.hex",
         .text = HexData16(0, 0x10) + kHexEnd + "\x1A",
         .probe = 0x0F,
         .value = 0x1F},
        // A micro:bit universal HEX: blocks of type 0A .. 0B, one image for each board.
        {.name = "UniversalHexBlocks",
         .file = "microbit.hex",
         .text = HexRecord(0x0A, 0, {0x99, 0x00, 0xC0, 0xDE}) + HexData16(0, 0x10) + HexRecord(0x0B, 0, {}) +
                 HexRecord(0x0A, 0, {0x99, 0x03, 0xC0, 0xDE}) + HexData16(0, 0x80) + HexRecord(0x0B, 0, {}) +
                 kHexEnd,
         .warnings = {"4 records of unknown type were ignored (the first on line 1, type 0A)",
                      "line 5 gives other data for 16 bytes at 0x00000 given on line 2"},
         .probe = 0,
         .value = 0x80},
        // The letter O for a zero in the address: read as 0, it would pass the checksum and put
        // the bytes at 0x0000 instead of 0x0010.
        {.name = "LetterOInTheAddress",
         .file = "typo.hex",
         .text = HexData16(0, 0x10) + ":10001O0000112233445566778899AABBCCDDEEFFE8\r\n" + kHexEnd,
         .failure = "Not a hexadecimal digit! \u2014 line 2, column 7 of typo.hex"},
        // Two builds pasted together: the later record wins, and the user is told.
        {.name = "OverlappingRecords",
         .file = "pasted.hex",
         .text = HexData16(0x1000, 0x10) + HexData16(0x2000, 0x10) + HexData16(0x1000, 0x90) + kHexEnd,
         .warnings = {"line 3 gives other data for 16 bytes at 0x01000 given on line 1"},
         .probe = 0x1000,
         .value = 0x90},
        // The FT32 linker's shape: code at 0, initialised data loaded after it (run in data memory).
        {.name = "ElfCodeAndData",
         .file = "fw.elf",
         .text = MakeElf(
             {.segments = {{.loadAddress = 0, .bytes = Pattern(0x40, 0x10)},
                           {.loadAddress = 0x40, .bytes = Pattern(8, 0xD0), .runAddress = 0x800000}}}),
         .probe = 0x47,
         .value = 0xD7},
        {.name = "ElfForAnotherChip",
         .file = "arm.elf",
         .text = MakeElf({.segments = {{.loadAddress = 0x08000000, .bytes = Pattern(16, 0)}}, .machine = 40}),
         .failure = "Not an FT32 program: an ELF file for ARM, not FT32"},
        {.name = "ElfWithNothingForTheProgramMemory",
         .file = "data.elf",
         .text = MakeElf({.segments = {{.loadAddress = 0x800000, .bytes = Pattern(16, 0)}}}),
         .failure = "No data for the 256 KiB program memory in data.elf (lowest address 0x00800000)"},
        // The last record runs 8 bytes past 0x3FFFF: dropped whole, 8 bytes outside.
        {.name = "RecordCrossingTheEnd",
         .file = "crossing.hex",
         .text = HexData16(0, 0x10) + HexBase(0x0003) + HexData16(0xFFF8, 0x50) + kHexEnd,
         .warnings = {"The record on line 3 at 0x3FFF8 crosses the end of the 256 KiB program memory (8 of "
                      "its 16 bytes lie outside) and was ignored whole",
                      "8 bytes outside the 256 KiB program memory were ignored (lowest address 0x40000)"},
         .probe = 0,
         .value = 0x10},
        {.name = "ChecksumErrorNamesItsLine",
         .file = "fw.hex",
         .text = HexData16(0, 0x10) + HexData16(0x10, 0x20) + ":0100200042BE\r\n" + kHexEnd,
         .failure = "Checksum error! \u2014 line 3 of fw.hex"},
        {.name = "TooLongALine",
         .file = "long.hex",
         .text = HexData16(0, 0x10) + ":0100200042BD00\r\n" + kHexEnd,
         .failure = "Line too long! \u2014 line 2 of long.hex"},
    };
    return cases;
}

} // namespace haldrix::testing
