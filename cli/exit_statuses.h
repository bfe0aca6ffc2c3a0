// haldrix-cli's exit statuses: the named constants the commands return, and the one table of
// their numbers, short names and meanings that --help prints and README.md's table shows.
#pragma once

namespace haldrix::cli {

enum ExitStatus : int {
    ExitSuccess = 0,
    ExitUsageError = 2,
    ExitFileError = 3,
    ExitNoDevice = 4,
    ExitOperationFailed = 5,
    ExitCrcMismatch = 6,
    ExitFlashDiffers = 7,
    ExitCrcNotKnown = 8,
};

struct ExitStatusRow {
    ExitStatus status;
    const char* name;    // short, for README.md's table
    const char* meaning; // as --help prints it after the number
};

// In the order --help lists them.
inline constexpr ExitStatusRow kExitStatuses[] = {
    {ExitSuccess, "success", "success"},
    {ExitUsageError, "usage error",
     "usage error (unknown command or option, missing or extra words, an empty option value, a refused "
     "file)"},
    {ExitFileError, "file error",
     "a file cannot be read or written (also the records, or the output; with --repeat this stops the "
     "run)"},
    {ExitNoDevice, "no device", "no programmer, no programmer library or no chip (or not an FT90x)"},
    {ExitOperationFailed, "operation failed", "a device operation failed (with --repeat: a unit failed)"},
    {ExitCrcMismatch, "CRC mismatch", "CRC mismatch: the flash differs from the written image"},
    {ExitFlashDiffers, "flash differs", "verify, blank: the flash differs from the file or the erased image"},
    {ExitCrcNotKnown, "CRC not known",
     "verify, blank: the library's CRC is not known (write once, or --crc NAME)"},
};

} // namespace haldrix::cli
