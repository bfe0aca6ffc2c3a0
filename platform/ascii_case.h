// Text compared without regard to the case of ASCII letters, as option words, file name
// extensions and CRC names are: 'a'..'z' equal 'A'..'Z', every other byte only itself.
#pragma once

#include <algorithm>
#include <string_view>

namespace haldrix::platform {

constexpr char AsciiUpper(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

constexpr bool EqualNoCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                              [](char x, char y) { return AsciiUpper(x) == AsciiUpper(y); });
}

constexpr bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() && EqualNoCase(text.substr(0, prefix.size()), prefix);
}

constexpr bool EndsWithNoCase(std::string_view text, std::string_view end) {
    return text.size() >= end.size() && EqualNoCase(text.substr(text.size() - end.size()), end);
}

// True when needle stands anywhere in text (an empty needle always does).
constexpr bool ContainsNoCase(std::string_view text, std::string_view needle) {
    return needle.empty() ||
           std::search(text.begin(), text.end(), needle.begin(), needle.end(),
                       [](char x, char y) { return AsciiUpper(x) == AsciiUpper(y); }) != text.end();
}

} // namespace haldrix::platform
