// Which reader and which writer a path gets, and the case the program keeps paths in.
#include "image/image_paths.h"

#include "platform/atomic_file.h"

#include <algorithm>

namespace haldrix {
namespace {

char AsciiUpper(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

} // namespace

bool ContainsNoCase(std::string_view text, std::string_view needle) {
    const auto found = std::search(text.begin(), text.end(), needle.begin(), needle.end(),
                                   [](char a, char b) { return AsciiUpper(a) == AsciiUpper(b); });
    return found != text.end() || needle.empty();
}

ImageFormat ReaderFormatForPath(std::string_view path) {
    return ContainsNoCase(path, ".HEX") ? ImageFormat::Hex : ImageFormat::Bin;
}

ImageFormat WriterFormatForPath(std::string_view path) {
    if (ContainsNoCase(path, ".HEX")) {
        return ImageFormat::Hex;
    }
    if (ContainsNoCase(path, ".BIN")) {
        return ImageFormat::Bin;
    }
    return ImageFormat::None;
}

std::string NormalisePathCase(std::string_view path) {
    return platform::SystemPathCase(path);
}

} // namespace haldrix
