// write's run: one unit, or unit after unit on a production bench (--repeat), with its
// records.
//
// Before the first board: the database (--db) is opened (created with its schema when
// missing) and this run registered in it, the serial plan checked against the one it holds,
// and the CSV copy (--log) opened; anything that cannot be written ends the run with the
// reason before the programmer is touched.
//
// Each unit: when the chip has answered and the image is about to go to the programmer,
// the records take the unit's serial and write its row "writing" (one committed
// transaction); the serial goes into the image and the write runs. Then the row is
// completed, the CSV line appended, and only then is the result line printed. A record
// that cannot be kept stops the run before the next board (exit 3), naming the unit and
// its serial. Ctrl+C, SIGTERM and SIGHUP finish and record the unit being written, then
// the summary; a closed standard output ends the output and the run, never the record.
#pragma once

#include "cli/device_commands.h"
#include "image/code_buffer.h"
#include "production/serial_choice.h"

#include <optional>
#include <string>
#include <vector>

namespace haldrix::cli {

// Programs image (loaded from options.file; imageSha256 is its SHA-256, warnings those of its
// load; each unit gets its serial in a copy) as the options say; returns the exit status.
int RunWrite(const OutputOptions& output, const WriteOptions& options, const CodeImage& image,
             const std::string& imageSha256, std::vector<std::string> warnings,
             const production::SerialChoice& serials);

} // namespace haldrix::cli
