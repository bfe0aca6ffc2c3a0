// haldrix-cli's commands, their options, --help and the dispatcher.
//
// Every command is one row of the table in cli_dispatch.cpp (its name, usage line and
// summary for --help) and one CLI11 subcommand that binds its words and options. A command's
// handler gets the parsed options, prints on standard output and standard error, and returns
// the process exit status.
#pragma once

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

// convert IN OUT: reads IN as the program loads a file and writes OUT as it saves one.
int ConvertCommand(const std::string& in, const std::string& out);

// Runs the command line; returns the process exit status.
int Dispatch(int argc, char** argv);

} // namespace haldrix::cli
