// haldrix-cli's device commands. Each takes its parsed options and returns the exit code
// (see cli/device_command.h).
//
//   detect             shows the chip identity ("FT900 rev 2: detected, 0.05 s")
//   erase              erases the flash and resets the target by software
//   write FILE         loads FILE (.hex, .ihx, .ihex: Intel HEX, .bin: raw image, or as
//                      --from says; --strict refuses a file with warnings), writes the whole
//                      256 KiB image, resets by software and compares the CRCs; with
//                      --repeat unit after unit, with serial numbers and a record
//   reset [--hardware] resets the target by software, or by hardware (falling back to
//                      software when the programmer cannot, and saying so)
#pragma once

#include "cli/device_command.h"

#include <string>

namespace haldrix::cli {

struct WriteOptions {
    std::string file;
    bool repeat = false;
    unsigned count = 0; // 0: until Ctrl+C
    std::string serial; // ADDR:FIRST[:STEP], empty for none
    bool serialOverwrite = false;
    std::string serialState;
    std::string log;
    std::string from;    // "hex", "bin" or empty: the format by the name (cli/firmware_file.h)
    bool strict = false; // refuse a file with any warning
};

int DetectCommand(const OutputOptions& output);
int EraseCommand(const OutputOptions& output);
int WriteCommand(const OutputOptions& output, const WriteOptions& options);
int ResetCommand(const OutputOptions& output, bool hardware);

} // namespace haldrix::cli
