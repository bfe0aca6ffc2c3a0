// Formatting of haldrix-cli's result lines, JSON objects and error lines.
#include "cli/run_report.h"

#include "device/target_operations.h"

#include <cmath>
#include <cstdio>
#include <nlohmann/json.hpp>

namespace haldrix::cli {
namespace {

// Turns finished reports and run summaries into result lines, JSON objects and error lines, and
// leaves the printing to the caller. ResultLine and JsonLine read the same UnitReport, one for
// people and one for programs, and both choose their fields by the command name. Paths and error
// texts go through EscapeControls or OneLine before they enter a result line, so they cannot break
// it, and JSON leaves through Dump. No state is kept between calls.
std::string Fixed(double value, int decimals) {
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
}

// The text on one line: CR dropped, line breaks as blanks, control characters escaped.
std::string OneLine(std::string_view text) {
    std::string line;
    for (const char c : text) {
        if (c == '\n') {
            // Line breaks have to go before EscapeControls runs, which would show them as \x0A:
            // "a\n\rb" becomes "a b".
            line.push_back(' ');
        } else if (c != '\r') {
            line.push_back(c);
        }
    }
    return EscapeControls(line);
}

long long Milliseconds(double seconds) {
    // Rounds to the nearest millisecond instead of cutting off: 2.3146 s gives 2315.
    return std::llround(seconds * 1000.0);
}

// The indent of -1 keeps the object on one line. The library's default error handler would throw
// on invalid UTF-8, and the report would be lost.
std::string Dump(const nlohmann::json& object) {
    // Paths are bytes in the system's code page: anything that is not UTF-8 is replaced.
    return object.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// verify and blank: "flash matches fw.hex (CRC-16/IBM-3740 0x3A7C)", "flash differs from
// fw.hex (flash 0x1234, file 0x3A7C)", "flash is blank (...)", "flash is not blank (...)".
std::string FlashCheckLine(const UnitReport& report, const std::string& file) {
    const bool blank = report.command == "blank";
    // A missing CRC shows as "?", so the line keeps its form.
    const std::string crc = report.crc ? CrcText(*report.crc) : std::string("?");
    // Tested before ok because a difference is a finished check with its own wording. Other
    // failures fall through to the last line, and ResultLine adds their cause.
    if (report.result == kResultDiffers) {
        const std::string flash = report.flashCrc ? CrcText(*report.flashCrc) : std::string("?");
        return blank ? "flash is not blank (flash " + flash + ", erased " + crc + ")"
                     : "flash differs from " + file + " (flash " + flash + ", file " + crc + ")";
    }
    if (report.ok) {
        const std::string how = " (" + report.crcAlgorithm + " " + crc + ")";
        return blank ? "flash is blank" + how : "flash matches " + file + how;
    }
    return blank ? "blank check failed" : "verify of " + file + " failed";
}

} // namespace

std::string EscapeControls(std::string_view text) {
    std::string escaped;
    escaped.reserve(text.size());
    for (const char c : text) {
        // Where char is signed, a UTF-8 byte such as 0xC3 would be negative and pass the test
        // below 0x20. As an unsigned value it is kept as it is.
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F) {
            char code[8];
            std::snprintf(code, sizeof code, "\\x%02X", byte);
            escaped += code;
        } else {
            escaped.push_back(c);
        }
    }
    return escaped;
}

std::string ErrorLines(std::string_view text) {
    // The prefix goes at the start and after each line break, so "a\n\rb" gives two prefixed
    // lines. The closing break is added at the end, so a text that already ends in one gives a
    // further line holding just the prefix.
    std::string lines = "haldrix-cli: ";
    for (const char c : text) {
        if (c == '\r') {
            continue;
        }
        lines.push_back(c);
        if (c == '\n') {
            lines += "haldrix-cli: ";
        }
    }
    lines.push_back('\n');
    return lines;
}

std::string ResultLine(const UnitReport& report) {
    std::string line;
    if (report.chipIdentity != 0) {
        line = ChipName(report.chipIdentity) + ": ";
    }
    const std::string file = EscapeControls(report.file);
    if (report.command == "write") {
        std::string what = file + " (" + std::to_string(report.imageSize) + " bytes)";
        if (report.serial) {
            what += ", serial " + std::to_string(*report.serial);
        } else if (!report.serialValue.empty()) {
            what += ", serial " + EscapeControls(report.serialValue);
        }
        if (!report.boardId.empty()) {
            what += ", board " + EscapeControls(report.boardId);
        }
        if (!report.ok) {
            line += "write of " + what + " failed";
        } else if (report.notWritten) {
            line += what;
            line += std::string(" ") + kResultIdentical + " (" + report.crcAlgorithm;
            if (report.crc) {
                line.append(" ").append(CrcText(*report.crc));
            }
            line += ")";
        } else {
            line += "wrote " + what + (report.crc ? ", CRC " + CrcText(*report.crc) + " verified" : "");
        }
    } else if (report.command == "erase") {
        line += report.ok ? "erased" : "erase failed";
    } else if (report.command == "detect") {
        line += report.ok ? "detected" : "detect failed";
    } else if (report.command == "reset") {
        line += report.ok ? "reset " + report.resetText : "reset failed";
    } else if (report.command == "verify" || report.command == "blank") {
        line += FlashCheckLine(report, file);
    }
    if (!report.ok && report.result != kResultDiffers) {
        line += ": " + (report.error.empty() ? report.result : OneLine(report.error));
    }
    line += ", " + Fixed(report.seconds, 2) + " s";
    return line;
}

std::string JsonLine(const UnitReport& report) {
    nlohmann::json object;
    object["command"] = report.command;
    if (report.unit != 0) {
        object["unit"] = report.unit;
    }
    if (!report.time.empty()) {
        object["time"] = report.time;
    }
    if (!report.station.empty()) {
        object["station"] = report.station;
    }
    if (report.command == "write" || report.command == "verify") {
        object["file"] = report.file;
    }
    if (report.command == "write") {
        object["image_size"] = report.imageSize;
        object["image_sha256"] = report.imageSha256;
        object["warnings"] = report.warnings;
    }
    object["chip"] = report.chipIdentity != 0 ? nlohmann::json(ChipName(report.chipIdentity)) : nullptr;
    object["chip_id"] = ChipIdText(report.chipIdentity);
    if (report.serial) {
        object["serial"] = *report.serial;
    } else if (!report.serialValue.empty()) {
        object["serial"] = report.serialValue;
    }
    for (const auto& [name, value] :
         {std::pair<const char*, const std::string*>{"operator", &report.operatorName},
          {"work_order", &report.workOrder},
          {"lot", &report.lot},
          {"board_id", &report.boardId}}) {
        if (!value->empty()) {
            object[name] = *value;
        }
    }
    if (report.command == "write" || report.command == "verify" || report.command == "blank") {
        object["crc"] = report.crc ? nlohmann::json(CrcText(*report.crc)) : nullptr;
        object["flash_crc"] = report.flashCrc ? nlohmann::json(CrcText(*report.flashCrc)) : nullptr;
    }
    if (!report.crcAlgorithm.empty()) {
        object["crc_algorithm"] = report.crcAlgorithm;
    }
    if (report.command == "reset" && report.ok) {
        object["reset"] = report.resetText;
    }
    object["result"] = report.result;
    object["simulated"] = report.simulated;
    object["exit_status"] = report.exitStatus;
    object["duration_ms"] = Milliseconds(report.seconds);
    object["library_ms"] = Milliseconds(report.librarySeconds);
    if (report.status) {
        object["status"] = *report.status;
        object["status_text"] = StatusText(*report.status);
    }
    if (!report.ok && !report.error.empty()) {
        object["error"] = OneLine(report.error);
    }
    if (!report.recordError.empty()) {
        object["record_error"] = OneLine(report.recordError);
    }
    return Dump(object);
}

std::string OutcomeJsonLine(std::string_view command, std::string_view result, int exitStatus,
                            std::string_view error,
                            const std::vector<std::pair<std::string, std::string>>& extra) {
    nlohmann::json object;
    // An empty command becomes null, so readers find the key in every outcome.
    object["command"] = command.empty() ? nlohmann::json(nullptr) : nlohmann::json(std::string(command));
    for (const auto& [name, value] : extra) {
        object[name] = value;
    }
    // Assigned after extra, so an extra field with this name or "exit_status" cannot replace the
    // real value.
    object["result"] = result;
    object["exit_status"] = exitStatus;
    if (!error.empty()) {
        object["error"] = OneLine(error);
    }
    return Dump(object);
}

double UnitsPerHour(const RunSummary& summary) {
    // Guards the division: a run with no measured time reports 0 instead of infinity.
    if (summary.seconds <= 0.0) {
        return 0.0;
    }
    // Failed units do not count: 30 programmed in 1800 s give 60 per hour.
    return summary.programmed * 3600.0 / summary.seconds;
}

std::string SummaryLine(const RunSummary& summary) {
    // Gives, for example, "done: 30 programmed, 1 failed, 1800.0 s, 60 units per hour".
    return std::string(summary.interrupted ? "stopped: " : "done: ") + std::to_string(summary.programmed) +
           " programmed, " + std::to_string(summary.failed) + " failed, " + Fixed(summary.seconds, 1) +
           " s, " + Fixed(UnitsPerHour(summary), 0) + " units per hour";
}

std::string SummaryJsonLine(const RunSummary& summary) {
    nlohmann::json object;
    object["command"] = "summary";
    object["programmed"] = summary.programmed;
    object["failed"] = summary.failed;
    object["interrupted"] = summary.interrupted;
    object["duration_ms"] = Milliseconds(summary.seconds);
    // Rounded to an integer, so the JSON carries no fraction, like the text line.
    object["units_per_hour"] = std::llround(UnitsPerHour(summary));
    object["exit_status"] = summary.exitStatus;
    return Dump(object);
}

} // namespace haldrix::cli
