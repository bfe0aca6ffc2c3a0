// What haldrix-cli tells about one operation: the result line on standard output, the
// --json object, and the error lines on standard error.
//
// Result line:  FT900 rev 2: wrote fw.hex (262144 bytes), CRC 0x3A7C verified, 2.31 s
//               FT900 rev 2: flash matches fw.hex (CRC-16/IBM-3740 0x3A7C), 0.05 s
// Error lines:  every line starts "haldrix-cli: "; a carriage return never reaches the
//               output (the library's "\n\r" becomes one line break), and control
//               characters in paths are shown escaped (\x1B).
#pragma once

#include "device/programmer_library.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace haldrix::cli {

// One operation (or one unit of a production run) as it ended.
struct UnitReport {
    std::string command;            // "write", "erase", "detect", "reset", "verify", "blank"
    std::string file;               // the firmware file as given (write)
    std::uint32_t imageSize = 0;    // bytes written (write)
    std::string imageSha256;        // of the image as loaded from the file (write)
    std::uint32_t chipIdentity = 0; // 0 when no chip answered or none was read
    std::optional<std::uint32_t> serial;
    std::string serialValue; // a list's value instead (write --serial-list)
    // Who programmed the unit, for what, and the board's own identity (production; empty: not given).
    std::string operatorName;
    std::string workOrder;
    std::string lot;
    std::string boardId;
    std::optional<std::uint16_t> crc;      // the written image's CRC, when the write got that far;
                                           // verify, blank: the file's or erased image's CRC
    std::optional<std::uint16_t> flashCrc; // the CRC read back from the flash
    std::string crcAlgorithm;              // verify, blank, write --skip-identical: compared under
    bool notWritten = false;               // write --skip-identical: the flash held the image
    unsigned unit = 0;                     // the unit's number in a production run (0: none)
    std::string time;                      // when the unit ended, ISO 8601 UTC (production)
    std::string station;                   // the station that programmed it (production)
    std::string resetText;                 // reset: "by software", "by hardware", the fallback
    bool ok = false;
    // "ok", "failed", "verify failed", "no programmer", "no chip"; verify and blank also
    // "differs" and "crc not known"; write --skip-identical "identical, not written".
    std::string result;
    int exitStatus = 0;
    double seconds = 0.0;
    double librarySeconds = 0.0; // inside library calls and the fixed waits after resets and erases
    std::optional<ProgrammerStatus> status; // the first failing library status
    std::string error;                      // the first error text shown
    std::string recordError;                // a programmed unit whose record failed: why
    // write: the warnings of the file's load.
    std::vector<std::string> warnings;
    bool simulated = false; // the programmer library is our simulated target
};

// Control characters (and DEL) as \xNN, every other byte as it is.
std::string EscapeControls(std::string_view text);

// "haldrix-cli: " before every line of text; CR dropped; ends with a line break.
std::string ErrorLines(std::string_view text);

// The result line without its line break, for a success or a failure.
std::string ResultLine(const UnitReport& report);

// The --json object on one line.
std::string JsonLine(const UnitReport& report);

// The --json object of an outcome without a unit report: a usage error, a refused file, a
// missing programmer library, records that cannot be written, convert. Fields beyond
// command, result, exit_status and error (when not empty) come from extra, in order.
std::string OutcomeJsonLine(std::string_view command, std::string_view result, int exitStatus,
                            std::string_view error,
                            const std::vector<std::pair<std::string, std::string>>& extra = {});

// The result words of the flash checks and of a write that found the flash identical.
inline constexpr const char* kResultDiffers = "differs";
inline constexpr const char* kResultCrcNotKnown = "crc not known";
inline constexpr const char* kResultIdentical = "identical, not written";

// The summary of a production run.
struct RunSummary {
    unsigned programmed = 0;
    unsigned failed = 0;
    double seconds = 0.0;
    bool interrupted = false;
    int exitStatus = 0;
};
double UnitsPerHour(const RunSummary& summary);
std::string SummaryLine(const RunSummary& summary);
std::string SummaryJsonLine(const RunSummary& summary);

} // namespace haldrix::cli
