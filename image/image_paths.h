// Which reader and which writer a path gets.
//
// Load: a path holding ".HEX" anywhere (case-insensitively) is Intel HEX, one whose last
// extension is ".elf" an ELF executable, every other path a raw image (and whatever the
// name, the window reads a file that begins with the ELF magic as ELF). Save: ".HEX" anywhere gives HEX, else
// ".BIN" anywhere gives BIN, else nothing is written (the window's rules; haldrix-cli goes by the last
// extension, FormatByLastExtension). On Windows, where file names ignore case, the program keeps paths
// upper-cased; on POSIX paths keep their case and only these tests ignore it.
#pragma once

#include <string>
#include <string_view>

namespace haldrix {

enum class ImageFormat { None, Hex, Bin, Elf };

ImageFormat ReaderFormatForPath(std::string_view path); // Hex, Bin or Elf, never None
ImageFormat WriterFormatForPath(std::string_view path); // Hex, Bin or None

// haldrix-cli's rule: the format by the last extension of the file's name, in any case:
// ".hex", ".ihx" and ".ihex" are Intel HEX, ".bin" a raw image, ".elf" an ELF executable,
// anything else (no
// extension, a name that only begins with a dot, any other extension) None. Folder names
// do not count; both '/' and '\\' separate them.
ImageFormat FormatByLastExtension(std::string_view path);

// "hex", "bin" or "elf" in any case as a format, anything else None.
ImageFormat FormatByWord(std::string_view word);

// The path as the program keeps it: upper-cased on Windows, unchanged on POSIX.
std::string NormalisePathCase(std::string_view path);

} // namespace haldrix
