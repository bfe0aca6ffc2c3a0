// Joining an argument vector into one command-line text.
#include "platform/command_line.h"

namespace haldrix::platform {

namespace {

bool EndsAWord(char c) {
    return c == ' ' || c == '-' || c == '/';
}

// F or P option word: leading hyphens or slashes, the letter, then a path or name. Its path
// is quoted when the parser would otherwise cut it.
std::string QuoteOptionPath(std::string_view argument) {
    std::size_t letter = 0;
    while (letter < argument.size() && (argument[letter] == '-' || argument[letter] == '/')) {
        ++letter;
    }
    if (letter + 1 >= argument.size()) {
        return std::string(argument);
    }
    const char option = argument[letter];
    if (option != 'F' && option != 'f' && option != 'P' && option != 'p') {
        return std::string(argument);
    }
    const std::string_view path = argument.substr(letter + 1);
    bool needsQuotes = false;
    for (const char c : path) {
        if (c == '"') {
            return std::string(argument); // quoted by the caller already
        }
        needsQuotes = needsQuotes || EndsAWord(c);
    }
    if (!needsQuotes) {
        return std::string(argument);
    }
    std::string quoted(argument.substr(0, letter + 1));
    quoted += '"';
    quoted += path;
    quoted += '"';
    return quoted;
}

} // namespace

std::string JoinCommandLine(const std::vector<std::string_view>& arguments) {
    std::string text;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        if (i == 0) {
            // A double quote inside the path would end the quoted word early and turn the
            // rest of the path into option words.
            text += '"';
            for (const char c : arguments[0]) {
                if (c != '"') {
                    text += c;
                }
            }
            text += '"';
        } else {
            text += ' ';
            text += QuoteOptionPath(arguments[i]);
        }
    }
    return text;
}

} // namespace haldrix::platform
