// haldrix-cli's device commands. Each takes the words after the command name and returns
// the exit code (see cli/device_command.h).
//
//   detect             shows the chip identity ("FT900   rev: 2")
//   erase              erases the flash and resets the target by software
//   write FILE         loads FILE (Intel HEX when the path holds ".HEX", else raw), writes
//                      the whole 256 KiB image, resets by software and compares the CRCs
//   reset [--hardware] resets the target by software, or by hardware (falling back to
//                      software when the programmer cannot)
#pragma once

#include <string>
#include <vector>

namespace haldrix::cli {

int DetectCommand(const std::vector<std::string>& args);
int EraseCommand(const std::vector<std::string>& args);
int WriteCommand(const std::vector<std::string>& args);
int ResetCommand(const std::vector<std::string>& args);

} // namespace haldrix::cli
