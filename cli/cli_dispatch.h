// haldrix-cli's commands, their options, --help and the dispatcher.
//
// Every command is one row of the table in cli_dispatch.cpp (its name, usage line and
// summary for --help) and one CLI11 subcommand that binds its words and options. A command's
// handler gets the parsed options, prints on standard output and standard error, and returns
// the process exit status.
#pragma once

#include "image/code_buffer.h"

#include <string>

namespace haldrix::cli {

// haldrix-cli's exit statuses, as --help lists them.
enum ExitStatus : int {
    ExitSuccess = 0,
    ExitUsageError = 2,      // unknown command or option, missing or extra words, a refused file
    ExitFileError = 3,       // a file cannot be read or written
    ExitNoDevice = 4,        // no programmer, no programmer library or no chip
    ExitOperationFailed = 5, // a device operation failed
    ExitCrcMismatch = 6,     // the flash CRC differs from the written image's
    ExitFlashDiffers = 7,    // verify, blank: the flash differs from the file or the erased image
    ExitCrcNotKnown = 8,     // verify, blank: the library's CRC is not known
};

// convert IN OUT [--from hex|bin] [--to hex|bin] [--strict]: reads IN and writes OUT, each
// in the format of its name's last extension unless the option names it (cli/firmware_file.h).
struct ConvertOptions {
    std::string in, out;
    std::string from, to; // "hex", "bin" or empty
    bool strict = false;  // refuse an IN with any warning
    bool json = false;    // --json: one object on standard output after a good conversion
};
int ConvertCommand(const ConvertOptions& options, CodeImage& image);

// Runs the command line on the program's code image; returns the process exit status.
int Dispatch(int argc, char** argv, CodeImage& image);

} // namespace haldrix::cli
