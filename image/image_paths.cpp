// Which reader and which writer a path gets, and the case the program keeps paths in.
#include "image/image_paths.h"

#include "platform/ascii_case.h"
#include "platform/path_case.h"

namespace haldrix {

using platform::EqualNoCase;

ImageFormat ReaderFormatForPath(std::string_view path) {
    if (platform::ContainsNoCase(path, ".HEX")) {
        return ImageFormat::Hex;
    }
    return FormatByLastExtension(path) == ImageFormat::Elf ? ImageFormat::Elf : ImageFormat::Bin;
}

ImageFormat WriterFormatForPath(std::string_view path) {
    // Tested before ".BIN", so "fw.bin.hex" and "fw.hex.bin" are both written as HEX.
    if (platform::ContainsNoCase(path, ".HEX")) {
        return ImageFormat::Hex;
    }
    if (platform::ContainsNoCase(path, ".BIN")) {
        return ImageFormat::Bin;
    }
    return ImageFormat::None;
}

ImageFormat FormatByLastExtension(std::string_view path) {
    const auto separator = path.find_last_of("/\\");
    // Cutting the folders off first keeps a dot in them from counting: "a.hex/fw" leaves "fw",
    // which has no dot.
    const std::string_view name = separator == std::string_view::npos ? path : path.substr(separator + 1);
    const auto dot = name.find_last_of('.');
    if (dot == std::string_view::npos || dot == 0) {
        return ImageFormat::None;
    }
    // A name ending in a dot gives an empty extension, which matches no word and so gives None.
    const std::string_view extension = name.substr(dot + 1);
    return EqualNoCase(extension, "IHX") || EqualNoCase(extension, "IHEX") ? ImageFormat::Hex
                                                                           : FormatByWord(extension);
}

ImageFormat FormatByWord(std::string_view word) {
    return EqualNoCase(word, "HEX")   ? ImageFormat::Hex
           : EqualNoCase(word, "BIN") ? ImageFormat::Bin
           : EqualNoCase(word, "ELF") ? ImageFormat::Elf
                                      : ImageFormat::None;
}

std::string NormalisePathCase(std::string_view path) {
    return platform::SystemPathCase(path);
}

} // namespace haldrix
