// How haldrix-cli's write and convert take a firmware file: the format by the name's last
// extension (.hex, .ihx, .ihex: Intel HEX; .bin: a raw image; .elf: an FT32 executable, read
// only; in any case) unless --from or --to names it, and the load into the code buffer with
// its warnings and --strict. A file that holds ELF but is to be read as HEX or raw is
// refused with a hint, never written as bytes.
//
//   haldrix-cli: fw.ihx.txt: not a firmware file: the name must end in .hex, .ihx or .ihex
//                (Intel HEX), .bin (raw image) or .elf (FT32 executable), or --from
//                hex|bin|elf names the format
//   haldrix-cli: fw.bin: fw.bin is an ELF file: use --from elf
//   haldrix-cli: warning: fw.hex: No end-of-file record: the file may be cut short
//   haldrix-cli: fw.hex: refused by --strict: 1 warning
#pragma once

#include "image/code_buffer.h"
#include "image/image_paths.h"

#include <string>
#include <vector>

namespace haldrix::cli {

// The format of a firmware file: the word ("hex" or "bin", any case) when one is given,
// else the path's last extension. None when neither names one.
ImageFormat FirmwareFormat(const std::string& path, const std::string& word);

// Why a path whose format is None is refused, for an input ("--from") or an output ("--to").
std::string FormatRefusal(const char* option);

// Prints that refusal for path and gives its exit status (2).
int RefuseFormat(const std::string& path, const char* option);

struct FirmwareLoad {
    int exitStatus = 0;                // 0, or 3 when the file was not read or --strict refused it
    std::vector<std::string> warnings; // each also printed as a "warning:" line
    std::string error;                 // why the file was refused, as printed
};

// Loads path as format into image (erased first; on failure it holds no image worth
// keeping). A failure's text and each warning go to standard error; with strict a
// file with any warning is refused.
FirmwareLoad LoadFirmware(const std::string& path, ImageFormat format, bool strict, CodeImage& image);

} // namespace haldrix::cli
