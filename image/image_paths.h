// Which reader and which writer a path gets.
//
// Load: a path holding ".HEX" anywhere (case-insensitively) is Intel HEX, every other
// path a raw image. Save: ".HEX" anywhere gives HEX, else ".BIN" anywhere gives BIN,
// else nothing is written. On Windows, where file names ignore case, the program keeps
// paths upper-cased; on POSIX paths keep their case and only these tests ignore it.
#pragma once

#include <string>
#include <string_view>

namespace haldrix {

enum class ImageFormat { None, Hex, Bin };

// Contains(path, ".HEX") without regard to case.
bool ContainsNoCase(std::string_view text, std::string_view needle);

ImageFormat ReaderFormatForPath(std::string_view path); // Hex or Bin, never None
ImageFormat WriterFormatForPath(std::string_view path); // Hex, Bin or None

// The path as the program keeps it: upper-cased on Windows, unchanged on POSIX.
std::string NormalisePathCase(std::string_view path);

} // namespace haldrix
