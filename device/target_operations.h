// The target operations: one thin wrapper per programmer call.
//
// Each operation calls exactly one entry point, reports a failing status itself through
// the ErrorBox it was given (the window shows a modal box; the command line prints the
// text; tests record it) and gives its caller only true or false. StatusText turns a
// status into its text, ReadChipId decodes the chip identity, GetFlashSize fixes the
// flash size. The layer keeps no state of its own.
#pragma once

#include "device/programmer.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace haldrix {

// The one seam through which failures reach the user: a modal error box with one OK
// button in the window. ShowError returns when the user has closed the box.
class ErrorBox {
  public:
    virtual ~ErrorBox() = default;
    virtual void ShowError(std::string_view text) = 0;
};

// The texts of the driver's status values 0..18 and of the library's own conditions
// 0x100..0xE00; every other code, 0 included, is "Other Error".
std::string StatusText(ProgrammerStatus status);

inline constexpr std::uint32_t kFlashSize = 0x40000;
inline constexpr std::string_view kOtherErrorText = "Other Error";

// The decoded chip identity: bits 24-27, 20-23, 16-19 are the three digits of the part
// number, bits 0-15 the silicon revision, bits 28-31 are ignored.
struct ChipIdentity {
    std::string partName;   // "FT" and the three digits in decimal, e.g. "FT900"
    std::uint32_t revision; // bits 0-15
    bool supported;         // the part name contains "90"
    std::string chipText;   // partName + "   rev: " + revision
};
ChipIdentity DecodeChipIdentity(std::uint32_t identity);

// The chip as the result lines name it: "FT900 rev 2", or "" for identity 0 (none read).
std::string ChipName(std::uint32_t identity);

// A 16-bit CRC as every result, status line and record shows it: "0x3A7C".
std::string CrcText(std::uint16_t crc);

// The chip identity word as the JSON results and `units` show it: "0x09000002".
std::string ChipIdText(std::uint32_t identity);

class TargetOperations {
  public:
    TargetOperations(Programmer& programmer, ErrorBox& errors) : programmer_(programmer), errors_(errors) {}

    // Reads the identity; true and chipText filled for a chip whose part name contains
    // "90". A failing status or an identity of 0 is reported; a chip without "90" is
    // refused silently. When identity is given it receives what the library reported.
    bool ReadChipId(std::string& chipText, std::uint32_t* identity = nullptr);
    bool OpenProgrammer();
    bool CloseProgrammer();
    bool EraseFlash();
    // The boot file "forthboot.bin" when includeBootFile is true, else a null name.
    bool WriteFlashImage(const std::uint8_t* image, std::uint32_t length, bool includeBootFile,
                         std::uint32_t value, std::uint16_t* crc);
    bool ReadFlashCrc(std::uint16_t* crc);
    static std::uint32_t GetFlashSize() { return kFlashSize; }

    // Shows StatusText(status) through the error box.
    void ReportStatus(ProgrammerStatus status);

  private:
    bool Check(ProgrammerStatus status);
    Programmer& programmer_;
    ErrorBox& errors_;
};

} // namespace haldrix
