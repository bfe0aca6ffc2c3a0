// The target operations: status texts, chip identity, and one wrapper per library call.
#include "device/target_operations.h"

#include <array>
#include <cstdio>

namespace haldrix {

namespace {

// The index is the driver's status code itself, so the order is part of the meaning: status 4
// gives "FT_IO_ERROR". Entry 0 only holds its place, because StatusText never looks up status 0
// here.
constexpr std::array<std::string_view, 19> kDriverStatusTexts = {
    "FT_OK",
    "FT_INVALID_HANDLE",
    "FT_DEVICE_NOT_FOUND",
    "FT_DEVICE_NOT_OPENED",
    "FT_IO_ERROR",
    "FT_INSUFFICIENT_RESOURCES",
    "FT_INVALID_PARAMETER",
    "FT_INVALID_BAUD_RATE",
    "FT_DEVICE_NOT_OPENED_FOR_ERASE",
    "FT_DEVICE_NOT_OPENED_FOR_WRITE",
    "FT_FAILED_TO_WRITE_DEVICE",
    "FT_EEPROM_READ_FAILED",
    "FT_EEPROM_WRITE_FAILED",
    "FT_EEPROM_ERASE_FAILED",
    "FT_EEPROM_NOT_PRESENT",
    "FT_EEPROM_NOT_PROGRAMMED",
    "FT_INVALID_ARGS",
    "FT_NOT_SUPPORTED",
    "FT_OTHER_ERROR",
};

// Entry k-1 belongs to code k * 0x100.
constexpr std::array<std::string_view, 14> kLibraryStatusTexts = {
    "NUM_BYTES_SENT_INVALID",  "NUM_BYTES_RECEIVED_INVALID",
    "FILE_READ_ERROR",         "HEX_FILE_INVALID_CRC",
    "WRITE_FUNC_NOT_ASSIGNED", "READ_FUNC_NOT_ASSIGNED",
    "DEBUG_INT_NOT_ENABLED",   "TIMEOUT_ERROR",
    "BLOCK_DATA_TOO_BIG",      "FILE_NOT_EXIST",
    "INVALID_IMAGE_SIZE",      "PROG_NOT_FOUND",
    "FT2DXX_NOT_FOUND",        "MPSSE_NOT_SUPPORTED",
};

} // namespace

// Splits codes by their low byte: nonzero means a driver code, zero means a library code in
// multiples of 0x100. Status 0xC00 has low byte 0, so k is 12 and entry 11, "PROG_NOT_FOUND", is
// returned. Whatever matches no entry keeps the default text.
std::string StatusText(ProgrammerStatus status) {
    std::string_view text = kOtherErrorText;
    if (status == 0xFFFFFFFFu) {
        return std::string(text);
    }
    if ((status & 0xFFu) != 0) {
        // The driver's codes 1..18 stand alone; any higher bit makes the code unknown.
        if (status <= 18) {
            text = kDriverStatusTexts[status];
        }
    } else if ((status & 0xFF00u) != 0) {
        // The shift keeps the bits above 15 too, so they push k out of range: 0x10100 gives k =
        // 0x101 and stays "Other Error".
        const std::uint32_t k = status >> 8;
        if (k >= 1 && k <= 14) {
            text = kLibraryStatusTexts[k - 1];
        }
    }
    return std::string(text);
}

ChipIdentity DecodeChipIdentity(std::uint32_t identity) {
    ChipIdentity chip;
    // Each nibble is printed in decimal, so 0x09000002 yields 9, 0, 0 and "FT900". A nibble of 10
    // to 15 would add two characters.
    chip.partName = "FT" + std::to_string((identity >> 24) & 0xFu) + std::to_string((identity >> 20) & 0xFu) +
                    std::to_string((identity >> 16) & 0xFu);
    chip.revision = identity & 0xFFFFu;
    // The search accepts "90" at either position among the digits: "FT900" passes, "FT930" does
    // not.
    chip.supported = chip.partName.find("90") != std::string::npos;
    chip.chipText = chip.partName + "   rev: " + std::to_string(chip.revision);
    return chip;
}

std::string ChipName(std::uint32_t identity) {
    if (identity == 0) {
        return {};
    }
    const ChipIdentity chip = DecodeChipIdentity(identity);
    return chip.partName + " rev " + std::to_string(chip.revision);
}

std::string CrcText(std::uint16_t crc) {
    char text[8];
    // "0x", four digits and the terminator take 7 of the 8 bytes, since a 16-bit value never needs
    // more digits.
    std::snprintf(text, sizeof text, "0x%04X", crc);
    return text;
}

std::string ChipIdText(std::uint32_t identity) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08X", identity);
    return text;
}

void TargetOperations::ReportStatus(ProgrammerStatus status) {
    errors_.ShowError(StatusText(status));
}

bool TargetOperations::Check(ProgrammerStatus status) {
    if (status != 0) {
        ReportStatus(status);
        return false;
    }
    return true;
}

bool TargetOperations::ReadChipId(std::string& chipText, std::uint32_t* identity) {
    std::uint32_t value = 0;
    const ProgrammerStatus status = programmer_.GetChipID(&value);
    // Stored before the checks, so the caller also learns the identity of a chip that is refused
    // below.
    if (identity != nullptr) {
        *identity = value;
    }
    // An identity of 0 with status 0 also ends here, and StatusText(0) makes the box read "Other
    // Error".
    if (status != 0 || value == 0) {
        ReportStatus(status);
        return false;
    }
    const ChipIdentity chip = DecodeChipIdentity(value);
    // No box appears here and chipText stays as it was, so false alone does not tell the caller
    // that an error was shown.
    if (!chip.supported) {
        return false;
    }
    chipText = chip.chipText;
    return true;
}

bool TargetOperations::OpenProgrammer() {
    return Check(programmer_.OpenProg());
}

bool TargetOperations::CloseProgrammer() {
    return Check(programmer_.CloseProg());
}

bool TargetOperations::EraseFlash() {
    return Check(programmer_.EraseChip());
}

bool TargetOperations::WriteFlashImage(const std::uint8_t* image, std::uint32_t length, bool includeBootFile,
                                       std::uint32_t value, std::uint16_t* crc) {
    // Static storage keeps the name valid beyond this call, whatever the library does with the
    // pointer.
    static constexpr char kBootFile[] = "forthboot.bin";
    const char* bootFile = includeBootFile ? kBootFile : nullptr;
    return Check(programmer_.LoadBinArray(image, length, bootFile, value, crc));
}

bool TargetOperations::ReadFlashCrc(std::uint16_t* crc) {
    return Check(programmer_.GetFlashCRC(crc));
}

} // namespace haldrix
