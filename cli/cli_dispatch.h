// haldrix-cli's command table and dispatcher.
//
// Every command is one row of the table in cli_dispatch.cpp: its name, its usage line,
// a summary for --help, how many words it takes, and its handler. A handler gets the
// words after the command name, prints on standard output and standard error, and
// returns the process exit status. To add a command, write cli/<name>_command.cpp with
// its handler, declare the handler in a header, and add one row to the table.
#pragma once

#include <string>
#include <vector>

namespace haldrix::cli {

// haldrix-cli's exit statuses, as --help lists them.
enum ExitStatus : int {
    ExitSuccess = 0,
    ExitUsageError = 2,      // unknown command or option, missing or extra words
    ExitFileError = 3,       // a file cannot be read or written
    ExitNoDevice = 4,        // no programmer, no programmer library or no chip
    ExitOperationFailed = 5, // a device operation failed
    ExitCrcMismatch = 6,     // the flash CRC differs from the written image's
};

using CommandHandler = int (*)(const std::vector<std::string>& args);

struct Command {
    const char* name;
    const char* usage;   // the words after "haldrix-cli", e.g. "convert IN OUT"
    const char* summary; // for --help; lines after the first are indented to match
    std::size_t minArgs;
    std::size_t maxArgs;
    CommandHandler run; // null for a device command in the static front
};

// convert IN OUT: reads IN as the program loads a file and writes OUT as it saves one.
int ConvertCommand(const std::vector<std::string>& args);

// The file name of the program that runs the device commands, beside haldrix-cli.
inline constexpr const char* kDeviceProgramName = "haldrix-cli-device";

// Replaces the process with the device program from haldrix-cli's own folder, passing
// argv unchanged. Returns only when that fails, after naming the program on standard
// error: ExitNoDevice.
int HandToDeviceProgram(char** argv);

// Runs the command named by argv[1]; returns the process exit status.
int Dispatch(int argc, char** argv);

} // namespace haldrix::cli
