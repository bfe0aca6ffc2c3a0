// Choosing the CRC algorithm and comparing the flash with an image.
#include "device/flash_check.h"

#include <vector>

namespace haldrix {

// Picks a CRC algorithm and then judges the flash by it. The choice made by ChooseCrc goes to
// CheckFlash, which computes the image's CRC, has the operations read the flash CRC and compares
// the two. A choice without an algorithm carries its reason through to the verdict.
CrcChoice ChooseCrc(LibraryCrc& libraryCrc, const Crc16Algorithm* named) {
    CrcChoice choice;
    if (named != nullptr) {
        choice.algorithm = named;
        return choice;
    }
    // Reached only when no algorithm is named, so an unreadable state cannot block a named one.
    const Result<CrcKnowledge> known = libraryCrc.Known();
    if (!known.ok()) {
        choice.error = known.error().message;
        return choice;
    }
    choice.algorithm = known->Learned();
    choice.missing = known->Unlisted() ? FlashVerdict::CrcUnlisted : FlashVerdict::CrcNotKnown;
    return choice;
}

FlashCheck CheckFlash(ProgrammingOperations& operations, const CrcChoice& choice,
                      std::span<const std::uint8_t> image) {
    FlashCheck check;
    if (choice.algorithm == nullptr) {
        check.verdict = choice.missing;
        return check;
    }
    check.algorithm = choice.algorithm;
    check.imageCrc = ComputeCrc16(*choice.algorithm, image);
    check.operation = operations.ReadFlashCrc();
    // The CRC is dereferenced below, so a success that carries none also ends as NotRead.
    if (check.operation.outcome != OperationOutcome::Success || !check.operation.flashCrc) {
        check.verdict = FlashVerdict::NotRead;
        return check;
    }
    check.flashCrc = *check.operation.flashCrc;
    check.verdict = check.flashCrc == check.imageCrc ? FlashVerdict::Matches : FlashVerdict::Differs;
    return check;
}

std::span<const std::uint8_t> ErasedImage() {
    static const std::vector<std::uint8_t> erased(kFlashSize, 0xFF);
    return erased;
}

} // namespace haldrix
