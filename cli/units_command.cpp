// haldrix-cli units --db FILE [--serial N] [--since TIME] [--csv]: the units of the
// production records as a table, CSV (RFC 4180, CR LF) or one JSON object per unit.
#include "cli/device_commands.h"
#include "cli/serial_numbers.h"
#include "cli/unit_log.h"
#include "records/production_records.h"

#include <nlohmann/json.hpp>
#include <regex>

namespace haldrix::cli {
namespace {

std::string Crc(const std::optional<std::uint16_t>& crc) {
    if (!crc) {
        return {};
    }
    char text[16];
    std::snprintf(text, sizeof text, "0x%04X", *crc);
    return text;
}

std::string Seconds(const std::optional<std::int64_t>& milliseconds) {
    if (!milliseconds) {
        return {};
    }
    char text[32];
    std::snprintf(text, sizeof text, "%.3f", static_cast<double>(*milliseconds) / 1000.0);
    return text;
}

std::string Serial(const records::UnitRow& unit) {
    return unit.serial ? std::to_string(*unit.serial) : std::string();
}

std::string ChipId(const records::UnitRow& unit) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08X", unit.chipId);
    return text;
}

// The columns of every format, in order.
const std::vector<std::string> kColumns = {"run",  "station",      "unit",   "started",    "finished",
                                           "file", "image_sha256", "chip",   "chip_id",    "serial",
                                           "crc",  "flash_crc",    "result", "duration_s", "error"};

std::vector<std::string> Cells(const records::UnitRow& unit) {
    return {std::to_string(unit.run),
            unit.station,
            std::to_string(unit.unit),
            unit.started,
            unit.finished,
            unit.file,
            unit.imageSha256,
            unit.chip,
            ChipId(unit),
            Serial(unit),
            Crc(unit.imageCrc),
            Crc(unit.flashCrc),
            unit.result,
            Seconds(unit.durationMs),
            unit.error};
}

std::string Json(const records::UnitRow& unit) {
    nlohmann::json object;
    const std::vector<std::string> cells = Cells(unit);
    for (std::size_t i = 0; i < kColumns.size(); ++i) {
        object[kColumns[i]] = cells[i];
    }
    object["run"] = unit.run;
    object["unit"] = unit.unit;
    object["serial"] = unit.serial ? nlohmann::json(*unit.serial) : nullptr;
    object["crc"] = unit.imageCrc ? nlohmann::json(Crc(unit.imageCrc)) : nullptr;
    object["flash_crc"] = unit.flashCrc ? nlohmann::json(Crc(unit.flashCrc)) : nullptr;
    object["duration_ms"] = unit.durationMs ? nlohmann::json(*unit.durationMs) : nullptr;
    object.erase("duration_s");
    return object.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// A table for people: the columns that tell one unit from another, aligned.
std::string Table(const std::vector<records::UnitRow>& units) {
    const std::vector<std::string> heads = {"station", "unit", "started",   "serial",     "chip",
                                            "result",  "crc",  "flash_crc", "duration_s", "file"};
    std::vector<std::vector<std::string>> rows = {heads};
    for (const records::UnitRow& unit : units) {
        rows.push_back({EscapeControls(unit.station), std::to_string(unit.unit), unit.started, Serial(unit),
                        unit.chip, unit.result, Crc(unit.imageCrc), Crc(unit.flashCrc),
                        Seconds(unit.durationMs), EscapeControls(unit.file)});
    }
    std::vector<std::size_t> widths(heads.size(), 0);
    for (const auto& row : rows) {
        for (std::size_t i = 0; i < row.size(); ++i) {
            widths[i] = std::max(widths[i], row[i].size());
        }
    }
    std::string text;
    for (const auto& row : rows) {
        std::string line;
        for (std::size_t i = 0; i < row.size(); ++i) {
            line += row[i];
            if (i + 1 < row.size()) {
                line.append(widths[i] - row[i].size() + 2, ' ');
            }
        }
        text += line + "\n";
    }
    return text;
}

} // namespace

int UnitsCommand(const OutputOptions& output, const UnitsOptions& options) {
    records::UnitFilter filter;
    if (!options.serial.empty()) {
        filter.serial = ParseNumber32(options.serial);
        if (!filter.serial) {
            std::fputs(ErrorLines("--serial: not a 32-bit number (decimal or 0x hexadecimal)").c_str(),
                       stderr);
            return ExitUsageError;
        }
    }
    if (!options.since.empty()) {
        static const std::regex kTime(R"(\d{4}-\d\d-\d\d(T\d\d(:\d\d(:\d\d(\.\d{1,3})?)?)?)?Z?)");
        if (!std::regex_match(options.since, kTime)) {
            std::fputs(
                ErrorLines("--since: give a UTC date or time, as 2026-12-16 or 2026-12-16T08:30").c_str(),
                stderr);
            return ExitUsageError;
        }
        filter.since =
            options.since.ends_with('Z') ? options.since.substr(0, options.since.size() - 1) : options.since;
    }
    auto opened = records::ProductionRecords::Open(options.db, false, {options.dbGroup});
    if (!opened.ok()) {
        std::fputs(
            ErrorLines("the records cannot be read: " + EscapeControls(opened.error().message)).c_str(),
            stderr);
        return ExitFileError;
    }
    const auto units = (*opened)->Units(filter);
    if (!units.ok()) {
        std::fputs(ErrorLines("the records cannot be read: " + EscapeControls(units.error().message)).c_str(),
                   stderr);
        return ExitFileError;
    }
    std::string text;
    if (output.json) {
        for (const records::UnitRow& unit : *units) {
            text += Json(unit) + "\n";
        }
    } else if (options.csv) {
        for (std::size_t i = 0; i < kColumns.size(); ++i) {
            text += i > 0 ? "," : "";
            text += kColumns[i];
        }
        text += "\r\n";
        for (const records::UnitRow& unit : *units) {
            const std::vector<std::string> cells = Cells(unit);
            for (std::size_t i = 0; i < cells.size(); ++i) {
                text += i > 0 ? "," : "";
                text += CsvField(cells[i]);
            }
            text += "\r\n";
        }
    } else {
        text = Table(*units);
    }
    std::fputs(text.c_str(), stdout);
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        std::fputs(ErrorLines("the output cannot be written").c_str(), stderr);
        return ExitFileError;
    }
    return ExitSuccess;
}

} // namespace haldrix::cli
