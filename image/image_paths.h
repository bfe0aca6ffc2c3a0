// Which reader and which writer a path gets.
//
// Load: a path holding ".HEX" anywhere (case-insensitively) is Intel HEX, every other
// path a raw image. Save: ".HEX" anywhere gives HEX, else ".BIN" anywhere gives BIN,
// else nothing is written (the window's rules; haldrix-cli goes by the last extension,
// FormatByLastExtension). On Windows, where file names ignore case, the program keeps
// paths upper-cased; on POSIX paths keep their case and only these tests ignore it.
#pragma once

#include <string>
#include <string_view>

namespace haldrix {

enum class ImageFormat { None, Hex, Bin };

ImageFormat ReaderFormatForPath(std::string_view path); // Hex or Bin, never None
ImageFormat WriterFormatForPath(std::string_view path); // Hex, Bin or None

// haldrix-cli's rule: the format by the last extension of the file's name, in any case:
// ".hex", ".ihx" and ".ihex" are Intel HEX, ".bin" a raw image, anything else (no
// extension, a name that only begins with a dot, any other extension) None. Folder names
// do not count; both '/' and '\\' separate them.
ImageFormat FormatByLastExtension(std::string_view path);

// "hex" or "bin" in any case as a format, anything else None.
ImageFormat FormatByWord(std::string_view word);

// The path as the program keeps it: upper-cased on Windows, unchanged on POSIX.
std::string NormalisePathCase(std::string_view path);

} // namespace haldrix
