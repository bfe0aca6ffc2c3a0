// haldrix-cli units --db FILE [--serial N] [--since TIME] [--operator NAME] [--work-order WO]
// [--lot LOT] [--board-id ID] [--csv] [--summary]: the units of the production records as a
// table, CSV (RFC 4180, CR LF) or one JSON object per unit; with --summary one line per station
// and hour instead.
#include "cli/device_commands.h"
#include "cli/unit_log.h"
#include "device/target_operations.h"
#include "production/serial_encoding.h"
#include "production/serial_numbers.h"
#include "records/production_records.h"

#include <algorithm>
#include <chrono>
#include <map>
#include <nlohmann/json.hpp>
#include <regex>

namespace haldrix::cli {
namespace {

// An absent CRC gives an empty text, which stays apart from a real CRC of zero.
std::string Crc(const std::optional<std::uint16_t>& crc) {
    if (!crc) {
        return {};
    }
    return CrcText(*crc);
}

// Milliseconds are shown as seconds with three decimals: 12345 gives 12.345, and an absent
// duration gives an empty text.
std::string Seconds(const std::optional<std::int64_t>& milliseconds) {
    if (!milliseconds) {
        return {};
    }
    char text[32];
    std::snprintf(text, sizeof text, "%.3f", static_cast<double>(*milliseconds) / 1000.0);
    return text;
}

std::string Serial(const records::UnitRow& unit) {
    return records::SerialShown(unit);
}

std::string ChipId(const records::UnitRow& unit) {
    return ChipIdText(unit.chipId);
}

// The columns of every format, in order.
const std::vector<std::string> kColumns = {"run",      "station",      "unit",   "started",    "finished",
                                           "file",     "image_sha256", "chip",   "chip_id",    "serial",
                                           "crc",      "flash_crc",    "result", "duration_s", "error",
                                           "operator", "work_order",   "lot",    "board_id"};

// The order must follow kColumns, since Json and the CSV header pair names and cells by position
// alone. A column added to one has to be added to the other at the same place.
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
            unit.error,
            unit.trace.operatorName,
            unit.trace.workOrder,
            unit.trace.lot,
            unit.trace.boardId};
}

// First fills the object with the text cells, then overwrites those that have a better JSON type.
// A new column therefore appears as a string unless it is also set below.
std::string Json(const records::UnitRow& unit) {
    nlohmann::json object;
    const std::vector<std::string> cells = Cells(unit);
    for (std::size_t i = 0; i < kColumns.size(); ++i) {
        object[kColumns[i]] = cells[i];
    }
    object["run"] = unit.run;
    object["unit"] = unit.unit;
    // A counter's serial is a JSON number, a list's value a string, and a unit with neither gets
    // null.
    object["serial"] = unit.serial                 ? nlohmann::json(*unit.serial)
                       : !unit.serialValue.empty() ? nlohmann::json(unit.serialValue)
                                                   : nullptr;
    object["crc"] = unit.imageCrc ? nlohmann::json(Crc(unit.imageCrc)) : nullptr;
    object["flash_crc"] = unit.flashCrc ? nlohmann::json(Crc(unit.flashCrc)) : nullptr;
    // JSON carries the duration as whole milliseconds or null, so the rounded text cell duration_s
    // is dropped below.
    object["duration_ms"] = unit.durationMs ? nlohmann::json(*unit.durationMs) : nullptr;
    object.erase("duration_s");
    // The indent of -1 keeps the object on one line, as one object per line requires. With the
    // replace handler, invalid UTF-8 in a stored text becomes a replacement character; the default
    // handler would throw.
    return object.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// A table for people: the columns that tell one unit from another, aligned.
const std::vector<std::string> kTableHeads = {"station",    "unit",   "started", "serial",
                                              "chip",       "result", "crc",     "flash_crc",
                                              "duration_s", "file",   "board_id"};

// One cell for each entry of kTableHeads, in the same order; the widths are indexed by that
// position. UnitsCommand calls this in both of its passes, so a cell is measured in the form in
// which it is printed.
std::vector<std::string> TableCells(const records::UnitRow& unit) {
    return {EscapeControls(unit.station),
            std::to_string(unit.unit),
            EscapeControls(unit.started),
            Serial(unit),
            EscapeControls(unit.chip),
            EscapeControls(unit.result),
            Crc(unit.imageCrc),
            Crc(unit.flashCrc),
            Seconds(unit.durationMs),
            EscapeControls(unit.file),
            EscapeControls(unit.trace.boardId)};
}

// Needs a width for each cell but the last, which gets no padding so that lines don't end in
// spaces. Widths count bytes, not characters.
std::string TableLine(const std::vector<std::string>& cells, const std::vector<std::size_t>& widths) {
    std::string line;
    for (std::size_t i = 0; i < cells.size(); ++i) {
        line += cells[i];
        if (i + 1 < cells.size()) {
            // Pads to the column's width plus a gap of two: in a column 7 wide, "ok" is followed
            // by 7 - 2 + 2 = 7 spaces. The comparison comes first because the sizes are unsigned:
            // a cell wider than its column, possible if the records change between the two passes,
            // would wrap around to a huge count.
            line.append(widths[i] > cells[i].size() ? widths[i] - cells[i].size() + 2 : 2, ' ');
        }
    }
    return line + "\n";
}

// Hands one line of output to standard output; fails once it cannot be written.
Status Put(const std::string& text) {
    // The stream's error flag stays set, so after one failed write later calls fail too.
    if (std::fputs(text.c_str(), stdout) < 0 || std::ferror(stdout)) {
        return Fail("the output cannot be written");
    }
    return {};
}

// Whether the fields of "YYYY-MM-DD[THH[:MM[:SS[.mmm]]]]" (already of that form) name a day
// of the calendar and a time of the day.
bool RealTime(const std::string& text) {
    // std::stoi throws on text that is not a number, which is why the caller matches the form
    // before calling.
    auto field = [&](std::size_t at, std::size_t length) { return std::stoi(text.substr(at, length)); };
    const std::chrono::year_month_day day{std::chrono::year(field(0, 4)),
                                          std::chrono::month(static_cast<unsigned>(field(5, 2))),
                                          std::chrono::day(static_cast<unsigned>(field(8, 2)))};
    // Catches month 13 and days such as 2026-02-30, with leap years taken into account.
    if (!day.ok()) {
        return false;
    }
    const std::size_t digits = text.size();
    // The length tells which fields are there: 13 characters reach the hour, 16 the minute, 19 the
    // second. A trailing Z does no harm, as "2026-12-16T08:30Z" has 17 and so its seconds are not
    // read.
    return (digits < 13 || field(11, 2) <= 23) && (digits < 16 || field(14, 2) <= 59) &&
           (digits < 19 || field(17, 2) <= 59);
}

// --summary: one bucket per station and hour (of the units' starts).
struct HourBucket {
    std::size_t units = 0;
    std::size_t ok = 0;
    std::string first; // the earliest and latest start in the hour
    std::string last;
};

// For the time in the example below the result is 2 * 60 + 11.402 = 131.402. The hour is left out,
// so two results may be subtracted only when both times lie in the same hour, as they do within
// one bucket.
double SecondsOf(const std::string& time) {
    // "2026-12-16T08:02:11.402Z": minutes and seconds within the hour are all that differ.
    if (time.size() < 19) {
        return 0;
    }
    return std::stod(time.substr(14, 2)) * 60 + std::stod(time.substr(17, time.size() >= 23 ? 6 : 2));
}

const std::vector<std::string> kSummaryColumns = {"station", "hour",  "units",         "ok",
                                                  "failed",  "yield", "units_per_hour"};

// The bucket must hold at least one unit, or the yield would divide by zero; PrintSummary counts a
// unit as soon as it makes a bucket.
std::vector<std::string> SummaryCells(const std::pair<std::string, std::string>& key,
                                      const HourBucket& bucket) {
    char yield[16];
    std::snprintf(yield, sizeof yield, "%.1f",
                  100.0 * static_cast<double>(bucket.ok) / static_cast<double>(bucket.units));
    // Units per hour over the time the units of the hour span (nothing for a single unit).
    std::string rate;
    // The rate counts the intervals between starts, one fewer than the units: 11 units from
    // 08:05:00 to 08:35:00 give 10 * 3600 / 1800 = 20 per hour. Units that all started at the same
    // moment have no span, and the rate stays empty.
    const double span = SecondsOf(bucket.last) - SecondsOf(bucket.first);
    if (bucket.units > 1 && span > 0) {
        char text[24];
        std::snprintf(text, sizeof text, "%.0f", static_cast<double>(bucket.units - 1) * 3600.0 / span);
        rate = text;
    }
    return {key.first,
            key.second,
            std::to_string(bucket.units),
            std::to_string(bucket.ok),
            std::to_string(bucket.units - bucket.ok),
            yield,
            rate};
}

Status PrintSummary(const OutputOptions& output, const UnitsOptions& options,
                    records::ProductionRecords& records, const records::UnitFilter& filter) {
    // The map's order is the output's order: by station, then by hour, since the hour's text sorts
    // by time.
    std::map<std::pair<std::string, std::string>, HourBucket> buckets;
    const Status read = records.EachUnit(filter, [&](const records::UnitRow& unit) -> Status {
        if (unit.result == "writing") {
            return {}; // not ended yet
        }
        // The first 13 characters, such as 2026-12-16T08, name the hour. A key not seen before
        // gets a bucket with zero counts and empty times.
        HourBucket& bucket = buckets[{unit.station, unit.started.substr(0, 13)}];
        ++bucket.units;
        // Any other ended result counts as failed, because SummaryCells takes failed as units
        // minus ok.
        bucket.ok += unit.result == "ok" ? 1U : 0U;
        // An empty first marks a new bucket and needs its own case, as an empty string would win
        // every min. For last, max needs none: the empty string sorts before any start.
        bucket.first = bucket.first.empty() ? unit.started : std::min(bucket.first, unit.started);
        bucket.last = std::max(bucket.last, unit.started);
        return {};
    });
    // Nothing has been printed yet, so a failed read leaves no partial summary behind.
    if (!read.ok()) {
        return read;
    }
    std::vector<std::vector<std::string>> rows;
    for (const auto& [key, bucket] : buckets) {
        rows.push_back(SummaryCells(key, bucket));
    }
    Status put;
    if (output.json) {
        for (const auto& row : rows) {
            nlohmann::json object;
            for (std::size_t i = 0; i < kSummaryColumns.size() && put.ok(); ++i) {
                // The summary's values are all JSON strings, the counts too, and an unknown rate
                // is an empty string.
                object[kSummaryColumns[i]] = row[i];
            }
            // Once a write fails, the remaining rows are skipped and the first failure is what the
            // caller gets.
            put = put.ok() ? Put(object.dump() + "\n") : put;
        }
        return put;
    }
    if (options.csv) {
        // The column names go in as the first row and take the same path as the data. This has to
        // stay after the JSON branch, which would otherwise print them as an object.
        rows.insert(rows.begin(), kSummaryColumns);
        for (const auto& row : rows) {
            std::string line;
            for (std::size_t i = 0; i < row.size(); ++i) {
                line += (i > 0 ? "," : "") + CsvField(row[i]);
            }
            put = put.ok() ? Put(line + "\r\n") : put;
        }
        return put;
    }
    std::vector<std::size_t> widths(kSummaryColumns.size(), 0);
    // The headings are rows here as well, so a column is at least as wide as its name.
    rows.insert(rows.begin(), kSummaryColumns);
    for (const auto& row : rows) {
        for (std::size_t i = 0; i < row.size(); ++i) {
            widths[i] = std::max(widths[i], row[i].size());
        }
    }
    for (const auto& row : rows) {
        put = put.ok() ? Put(TableLine(row, widths)) : put;
    }
    return put;
}

} // namespace

// Checks the options first, then opens the records, then prints. A bad --since thus ends with a
// usage error before the database is touched.
int UnitsCommand(const OutputOptions& output, const UnitsOptions& options) {
    records::UnitFilter filter;
    if (!options.serial.empty()) {
        // A counter's number (or a list's value that is one), a MAC address in any case, or a
        // list's text as kept.
        filter.serial = production::ParseNumber32(options.serial);
        // The number takes precedence, then the MAC address in its kept form, then the text as
        // typed. A failure here is no error; it only means that the option is not a MAC address.
        const auto mac = production::KeptValue({production::SerialKind::Mac48, 6}, options.serial);
        filter.serialValue = filter.serial ? std::to_string(*filter.serial)
                             : mac.ok()    ? *mac
                                           : options.serial;
    }
    filter.trace = {options.operatorName, options.workOrder, options.lot, options.boardId};
    if (!options.since.empty()) {
        // Tests the form alone, each smaller unit being allowed only after the larger one. It is
        // static so that the expression is compiled once.
        static const std::regex kTime(R"(\d{4}-\d\d-\d\d(T\d\d(:\d\d(:\d\d(\.\d{1,3})?)?)?)?Z?)");
        if (!std::regex_match(options.since, kTime)) {
            std::fputs(
                ErrorLines("--since: give a UTC date or time, as 2026-12-16 or 2026-12-16T08:30").c_str(),
                stderr);
            return ExitUsageError;
        }
        // Must follow the match above, since RealTime relies on digits at fixed places.
        if (!RealTime(options.since)) {
            std::fputs(ErrorLines("--since: " + EscapeControls(options.since) +
                                  " is no date or time of the calendar (month 1-12, its days, hour 0-23, "
                                  "minute and second 0-59)")
                           .c_str(),
                       stderr);
            return ExitUsageError;
        }
        // Without the Z the value is a plain prefix of a start such as 2026-12-16T08:30:00.000Z
        // and sorts before it as text. With it, 2026-12-16T08:30Z would sort after that start,
        // because 'Z' comes after ':'.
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
    // Row by row, none held: a table reads the rows twice, first for its column widths.
    records::ProductionRecords& records = **opened;
    Status listed;
    // The order of the branches settles combined options: --summary first, with its own formats
    // inside PrintSummary, then JSON, then --csv, and the table when none is given.
    if (options.summary) {
        listed = PrintSummary(output, options, records, filter);
    } else if (output.json) {
        listed =
            records.EachUnit(filter, [](const records::UnitRow& unit) { return Put(Json(unit) + "\n"); });
    } else if (options.csv) {
        std::string header;
        for (std::size_t i = 0; i < kColumns.size(); ++i) {
            header += i > 0 ? "," : "";
            header += kColumns[i];
        }
        // The header is written before any unit is read, so a search without matches still gives a
        // CSV file with its columns.
        listed = Put(header + "\r\n");
        if (listed.ok()) {
            listed = records.EachUnit(filter, [](const records::UnitRow& unit) {
                const std::vector<std::string> cells = Cells(unit);
                std::string line;
                for (std::size_t i = 0; i < cells.size(); ++i) {
                    line += i > 0 ? "," : "";
                    line += CsvField(cells[i]);
                }
                return Put(line + "\r\n");
            });
        }
    } else {
        std::vector<std::size_t> widths(kTableHeads.size(), 0);
        // Shared by the headings and the first pass; widths only grow. Both callers pass as many
        // cells as kTableHeads has, which keeps the index in range.
        auto widen = [&](const std::vector<std::string>& cells) {
            for (std::size_t i = 0; i < cells.size(); ++i) {
                widths[i] = std::max(widths[i], cells[i].size());
            }
        };
        widen(kTableHeads);
        // This pass only measures. Printing waits for it, as even the heading line needs the final
        // widths.
        listed = records.EachUnit(filter, [&](const records::UnitRow& unit) -> Status {
            widen(TableCells(unit));
            return {};
        });
        if (listed.ok()) {
            listed = Put(TableLine(kTableHeads, widths));
        }
        if (listed.ok()) {
            listed = records.EachUnit(filter, [&](const records::UnitRow& unit) {
                return Put(TableLine(TableCells(unit), widths));
            });
        }
    }
    // Standard output is buffered, so a full disk may show up only at this flush. The test comes
    // before the one on listed because a failed Put also makes listed fail, and that would be
    // reported as records that cannot be read.
    const bool outputFailed = std::fflush(stdout) != 0 || std::ferror(stdout);
    if (outputFailed) {
        std::fputs(ErrorLines("the output cannot be written").c_str(), stderr);
        return ExitFileError;
    }
    if (!listed.ok()) {
        std::fputs(
            ErrorLines("the records cannot be read: " + EscapeControls(listed.error().message)).c_str(),
            stderr);
        return ExitFileError;
    }
    return ExitSuccess;
}

} // namespace haldrix::cli
