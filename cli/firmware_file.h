// How haldrix-cli's write and convert take a firmware file: the format by the name's last
// extension (.hex, .ihx, .ihex: Intel HEX; .bin: a raw image; in any case) unless --from or
// --to names it, and the load into the code buffer with its warnings and --strict.
//
//   haldrix-cli: fw.ihx.txt: not a firmware file: the name must end in .hex, .ihx or .ihex
//                (Intel HEX) or .bin (raw image), or --from hex|bin names the format
//   haldrix-cli: warning: fw.hex: No end-of-file record: the file may be cut short
//   haldrix-cli: fw.hex: refused by --strict: 1 warning
#pragma once

#include "image/image_paths.h"

#include <string>
#include <vector>

namespace haldrix::cli {

// The format of a firmware file: the word ("hex" or "bin", any case) when one is given,
// else the path's last extension. None when neither names one.
ImageFormat FirmwareFormat(const std::string& path, const std::string& word);

// The refusal of a path whose format is None (exit status 2). option is "--from" for an
// input, "--to" for an output.
int RefuseFormat(const std::string& path, const char* option);

struct FirmwareLoad {
    int exitStatus = 0;                // 0, or 3 when the file was not read or --strict refused it
    std::vector<std::string> warnings; // each also printed as a "warning:" line
    std::string error;                 // why the file was refused, as printed
};

// Loads path as format into the code buffer (erased first; on failure it holds no image
// worth keeping). A failure's text and each warning go to standard error; with strict a
// file with any warning is refused.
FirmwareLoad LoadFirmware(const std::string& path, ImageFormat format, bool strict);

} // namespace haldrix::cli
