// Settling the file paths of a command line before it is used or handed over.
#include "automation/command_line_paths.h"

#include "automation/command_line_parser.h"
#include "platform/command_line.h"

#include <array>

namespace haldrix {
namespace {

bool IsSeparator(char c) {
    return c == ' ' || c == '-' || c == '/';
}

bool IsFileLetter(char c) {
    return c == 'F' || c == 'f';
}

bool EqualNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        const auto upper = [](char c) {
            return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
        };
        if (upper(a[i]) != upper(b[i])) {
            return false;
        }
    }
    return true;
}

// An argument that is one option word by itself (so "w" stays the Write word even where a
// file of that name exists).
bool IsOptionWord(std::string_view argument) {
    constexpr std::array<std::string_view, 11> kWords = {"R", "W",   "V",    "E",   "B",  "O",
                                                         "Q", "UON", "UOFF", "TON", "DBG"};
    for (const std::string_view word : kWords) {
        if (EqualNoCase(argument, word)) {
            return true;
        }
    }
    return false;
}

// The argument without its leading hyphens and slashes.
std::string_view OptionPart(std::string_view argument) {
    const auto first = argument.find_first_not_of("-/");
    return first == std::string_view::npos ? std::string_view() : argument.substr(first);
}

std::string ResolveArguments(const std::vector<std::string>& arguments, const PathLookup& lookup) {
    std::vector<std::string> words;
    const auto addFile = [&](const std::string& path) {
        if (!path.empty()) {
            words.push_back("F" + lookup.absolute(path));
        }
    };
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        if (const std::string_view option = OptionPart(argument);
            option.size() == 1 && IsFileLetter(option[0])) {
            if (i + 1 < arguments.size()) {
                addFile(arguments[++i]);
            }
            continue;
        }
        if (!argument.empty() && argument.front() != '-' && !IsOptionWord(argument) &&
            lookup.exists(lookup.absolute(argument))) {
            addFile(argument);
            continue;
        }
        for (std::string& word : ArgumentWords(argument)) {
            if (IsFileLetter(word.front()) && word.size() > 1) {
                addFile(word.substr(1));
            } else {
                words.push_back(std::move(word));
            }
        }
    }
    return platform::EncodeArgumentList(words);
}

bool IsAbsoluteWindowsPath(std::string_view path) {
    if (path.size() >= 2 && (path[0] == '\\' || path[0] == '/') && (path[1] == '\\' || path[1] == '/')) {
        return true; // a share
    }
    const auto letter = static_cast<unsigned char>(path.empty() ? '\0' : path[0]);
    return path.size() >= 3 && ((letter | 0x20) >= 'a' && (letter | 0x20) <= 'z') && path[1] == ':' &&
           (path[2] == '\\' || path[2] == '/');
}

// The value of an F word of a text: after the F, between the first and the second double
// quote when it holds one.
std::string TextWordPath(std::string_view word) {
    std::string value(word.substr(1));
    if (const auto open = value.find('"'); open != std::string::npos) {
        value.erase(0, open + 1);
        if (const auto close = value.find('"'); close != std::string::npos) {
            value.resize(close);
        }
    }
    return value;
}

std::string ResolveText(std::string_view text, const PathLookup& lookup) {
    std::string out;
    bool inside = false;
    bool first = true; // the program's own path
    std::size_t start = 0;
    const auto endWord = [&](std::size_t end) {
        const std::string_view word = text.substr(start, end - start);
        if (!word.empty()) {
            std::string path = word.size() > 1 && IsFileLetter(word[0]) && !first ? TextWordPath(word) : "";
            if (!path.empty() && !IsAbsoluteWindowsPath(path)) {
                out += word[0];
                out += '"' + lookup.absolute(path) + '"';
            } else {
                out += word;
            }
            first = false;
        }
    };
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '"') {
            inside = !inside;
        }
        if (!inside && IsSeparator(c)) {
            endWord(i);
            out += c;
            start = i + 1;
        }
    }
    endWord(text.size());
    return out;
}

} // namespace

std::vector<std::string> ArgumentWords(std::string_view argument) {
    std::vector<std::string> words;
    std::string word;
    bool inside = false;
    for (std::size_t i = 0; i < argument.size(); ++i) {
        const char c = argument[i];
        if (!inside && word.empty() && IsFileLetter(c) && i + 1 < argument.size()) {
            const std::string_view rest = argument.substr(i + 1);
            const auto close = rest.front() == '"' ? rest.find('"', 1) : std::string_view::npos;
            if (close == std::string_view::npos) {
                words.push_back("F" + std::string(rest));
                return words;
            }
            words.push_back("F" + std::string(rest.substr(1, close - 1)));
            // What follows the closing quote belongs to the F word, up to the next separator.
            i += 1 + close;
            while (i + 1 < argument.size() && !IsSeparator(argument[i + 1])) {
                ++i;
            }
            continue;
        }
        if (c == '"') {
            inside = !inside;
        }
        if (inside || !IsSeparator(c)) {
            word += c;
        } else if (!word.empty()) {
            words.push_back(std::move(word));
            word.clear();
        }
    }
    if (!word.empty()) {
        words.push_back(std::move(word));
    }
    return words;
}

std::string ResolveFilePaths(std::string_view commandLine, const PathLookup& lookup) {
    if (platform::IsArgumentList(commandLine)) {
        const auto arguments = platform::DecodeArgumentList(commandLine);
        return arguments ? ResolveArguments(*arguments, lookup) : std::string(commandLine);
    }
    return ResolveText(commandLine, lookup);
}

std::string OwnCommandLine(int argc, const char* const* argv) {
    return ResolveFilePaths(platform::ProcessCommandLine(argc, argv), {platform::AbsolutePath, FileExistsAt});
}

} // namespace haldrix
