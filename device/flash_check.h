// Verify and Blank check: the flash CRC that the library reads back, compared with an
// image's CRC computed under the library's own algorithm (learned, or named by the user).
//
// What a match means: a 16-bit CRC over the 256 KiB flash agrees; a different image has a
// 1 in 65,536 chance to agree as well. A write is still checked as always (the CRC the
// write reported against the flash CRC), whatever these checks say.
#pragma once

#include "checksums/crc_catalogue.h"
#include "device/library_crc.h"
#include "device/programming_operations.h"

#include <span>
#include <string>

namespace haldrix {

enum class FlashVerdict {
    Matches,
    Differs,
    CrcNotKnown, // no algorithm learned yet (or two still agree) and none named
    CrcUnlisted, // the library's good writes fit no catalogued algorithm, and none named
    NotRead,     // the operation stopped before the flash CRC was read (see operation)
};

// The algorithm to compare with: the named one when named is set, else the learned one;
// when there is none, why (CrcNotKnown or CrcUnlisted) and, when the state could not be
// read, its error.
struct CrcChoice {
    const Crc16Algorithm* algorithm = nullptr;
    FlashVerdict missing = FlashVerdict::CrcNotKnown;
    std::string error;
};
CrcChoice ChooseCrc(LibraryCrc& libraryCrc, const Crc16Algorithm* named);

struct FlashCheck {
    FlashVerdict verdict = FlashVerdict::NotRead;
    OperationResult operation;
    const Crc16Algorithm* algorithm = nullptr;
    std::uint16_t flashCrc = 0;
    std::uint16_t imageCrc = 0; // the image's CRC under algorithm
};

// With an algorithm chosen: reads the flash CRC (open, identify, read, close) and compares
// it with image's CRC. Without one: touches nothing and says why.
FlashCheck CheckFlash(ProgrammingOperations& operations, const CrcChoice& choice,
                      std::span<const std::uint8_t> image);

// The erased flash: 262,144 bytes of 0xFF.
std::span<const std::uint8_t> ErasedImage();

} // namespace haldrix
