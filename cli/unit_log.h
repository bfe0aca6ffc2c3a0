// The per-unit record of --log FILE.csv: one line per unit, appended, a header when the file
// is new, each line on the disk before the next unit starts.
//
// Columns: time (ISO 8601, UTC), file, image_sha256, chip, serial (a counter's number or a
// list's value), crc, result, duration_s, error, operator, work_order, lot, board_id. A file
// begun before the last four keeps its nine columns (HasUntracedHeader). Fields are quoted as RFC 4180 asks
// (a field with a comma, quote or line break in double quotes, quotes doubled) and lines end in CR LF, so
// Excel and Python's csv module read the file as it is; every cell is valid UTF-8 and never taken for a
// formula.
#pragma once

#include "cli/run_report.h"
#include "platform/records_file.h"
#include "platform/result.h"

#include <chrono>
#include <string>
#include <string_view>

namespace haldrix::cli {

// The text with every byte that is not part of valid UTF-8 written as \xNN.
std::string ValidUtf8(std::string_view text);

// One cell: valid UTF-8 (ValidUtf8); a cell starting with =, +, -, @, tab or CR gets a ' in
// front and double quotes, so that a spreadsheet shows it as text, not as a formula.
std::string CsvField(std::string_view text);

std::string CsvHeader();
// traced: with the operator, work order, lot and board columns.
std::string CsvLine(const UnitReport& report, std::chrono::system_clock::time_point when, bool traced = true);
// Whether the file at path begins with the header of the nine columns before traceability.
bool HasUntracedHeader(const std::string& path);

// Appends the unit's line (after the header when the file is new or empty) and waits
// until it is on the disk; a failure names the path and the reason.
Status AppendUnitRecord(const std::string& path, const UnitReport& report,
                        std::chrono::system_clock::time_point when);

// The same for a line made before (CsvLine): the file must be the user's own (or the group's
// of access), and is made 0600 (0660) when new (platform/records_file.h).
Status AppendUnitLine(const std::string& path, const std::string& line,
                      const platform::RecordsAccess& access);

} // namespace haldrix::cli
