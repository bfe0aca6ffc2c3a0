// Argument lists and path joining, the same on every system.
#include "platform/command_line.h"

#include <charconv>

namespace haldrix::platform {

// Packs an argument vector into one string and unpacks it again, and joins relative paths to a
// folder purely as text. An encoded list is the marker character, then for every argument its byte
// length, a colon and its raw bytes: {"ab", "c:d"} gives the marker and 2:ab3:c:d. Decoding jumps
// from length to length, so colons and spaces inside arguments need no escaping.
std::string EncodeArgumentList(const std::vector<std::string>& arguments) {
    std::string text(1, kArgumentListMarker);
    for (const std::string& argument : arguments) {
        text += std::to_string(argument.size());
        text += ':';
        text += argument;
    }
    return text;
}

bool IsArgumentList(std::string_view text) {
    return !text.empty() && text.front() == kArgumentListMarker;
}

std::optional<std::vector<std::string>> DecodeArgumentList(std::string_view text) {
    if (!IsArgumentList(text)) {
        return std::nullopt;
    }
    std::vector<std::string> arguments;
    std::size_t at = 1;
    while (at < text.size()) {
        const std::size_t colon = text.find(':', at);
        // A length is one to six characters before its colon.
        if (colon == std::string_view::npos || colon == at || colon - at > 6) {
            return std::nullopt;
        }
        std::size_t length = 0;
        const char* first = text.data() + at;
        const char* last = text.data() + colon;
        const auto [end, error] = std::from_chars(first, last, length);
        // Rejects signs, trailing non-digits and lengths past the end; colon lies inside text, so
        // the subtraction cannot wrap.
        if (error != std::errc() || end != last || length > text.size() - colon - 1) {
            return std::nullopt;
        }
        arguments.emplace_back(text.substr(colon + 1, length));
        at = colon + 1 + length;
    }
    return arguments;
}

std::string JoinToFolder(std::string_view folder, std::string_view path) {
    if (path.empty() || path.front() == '/') {
        return std::string(path);
    }
    std::string joined(folder);
    // Stopping at one character keeps the root folder "/" intact.
    while (joined.size() > 1 && joined.back() == '/') {
        joined.pop_back();
    }
    std::size_t at = 0;
    while (at <= path.size()) {
        std::size_t end = path.find('/', at);
        if (end == std::string_view::npos) {
            end = path.size();
        }
        const std::string_view part = path.substr(at, end - at);
        // "/a/" and "./b//c" give "/a/b/c"; ".." parts are kept as they are.
        if (!part.empty() && part != ".") {
            if (joined.empty() || joined.back() != '/') {
                joined += '/';
            }
            joined += part;
        }
        at = end + 1;
    }
    return joined;
}

} // namespace haldrix::platform
