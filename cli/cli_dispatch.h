// haldrix-cli's dispatcher and the convert command.
//
// Every command is one row of the command table (cli/command_table.h): its words, options,
// help and the handler that runs it; the help and the CLI11 parser are both made from it. A
// command's handler gets the parsed options, prints on standard output and standard error,
// and returns the process exit status (cli/exit_statuses.h).
#pragma once

#include "cli/exit_statuses.h"
#include "image/code_buffer.h"

#include <string>

namespace haldrix::cli {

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
