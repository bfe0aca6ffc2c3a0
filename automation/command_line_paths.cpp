// Settling the file paths of a command line before it is used or handed over.
#include "automation/command_line_paths.h"

#include "automation/command_line_parser.h"
#include "platform/ascii_case.h"
#include "platform/command_line.h"

#include <array>

namespace haldrix {
namespace {

using platform::EndsWithNoCase;
using platform::EqualNoCase;

// The parser ends words at the same three characters; if the two sets differed, a path settled
// here could be split differently there.
bool IsSeparator(char c) {
    return c == ' ' || c == '-' || c == '/';
}

bool IsFileLetter(char c) {
    return c == 'F' || c == 'f';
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

// F<path> or -F<path>: an F word at the very start of the argument, after hyphens only (a
// leading slash begins an absolute path).
bool BeginsWithFileWord(std::string_view argument) {
    const auto first = argument.find_first_not_of('-');
    return first != std::string_view::npos && first + 1 < argument.size() && IsFileLetter(argument[first]);
}

// A slash after the first character, or a firmware file's extension (.hex, .bin, .elf) at the end.
bool LooksLikePath(std::string_view argument) {
    return argument.find('/', 1) != std::string_view::npos || EndsWithNoCase(argument, ".hex") ||
           EndsWithNoCase(argument, ".bin") || EndsWithNoCase(argument, ".elf");
}

// A word the parser acts on: a step letter, UON/UOFF/TON/DBG, or a P, T or D word.
bool IsKnownWord(std::string_view word) {
    if (IsOptionWord(word)) {
        return true;
    }
    const char letter = word.empty() ? '\0' : static_cast<char>(word[0] & ~0x20);
    return word.size() > 1 && (letter == 'P' || letter == 'T' || letter == 'D');
}

// Qt's own options that take the next argument as their value (-platform windows:..., -style
// fusion): the value is Qt's, never a file given alone.
bool IsQtOptionWithValue(std::string_view argument) {
    constexpr std::array<std::string_view, 12> kOptions = {
        "-platform",        "-platformpluginpath", "-platformtheme", "-plugin",  "-style",   "-stylesheet",
        "-qwindowgeometry", "-qwindowtitle",       "-qwindowicon",   "-session", "-display", "-geometry"};
    for (const std::string_view option : kOptions) {
        if (argument == option || (argument.size() == option.size() + 1 && argument.front() == '-' &&
                                   argument.substr(1) == option)) {
            return true;
        }
    }
    return false;
}

bool OnlyOptionWords(const std::vector<std::string>& words) {
    for (const std::string& word : words) {
        if (!IsKnownWord(word)) {
            return false;
        }
    }
    return !words.empty();
}

std::string ResolveArguments(const std::vector<std::string>& arguments, const PathLookup& lookup,
                             std::string* problem) {
    std::vector<std::string> words;
    const auto addFile = [&](const std::string& path) {
        if (path.empty()) {
            return;
        }
        Result<std::string> absolute = lookup.absolute(path);
        if (absolute.ok()) {
            words.push_back("F" + *absolute);
        } else if (problem != nullptr && problem->empty()) {
            *problem = "cannot resolve " + path + ": " + absolute.error().message;
        }
    };
    const auto exists = [&](const std::string& path) {
        const Result<std::string> absolute = lookup.absolute(path);
        return absolute.ok() && lookup.exists(*absolute);
    };
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        if (IsQtOptionWithValue(argument)) {
            ++i; // Qt's option and its value: Qt takes them, the job has no part in them
            continue;
        }
        if (const std::string_view option = OptionPart(argument);
            option.size() == 1 && IsFileLetter(option[0])) {
            if (i + 1 < arguments.size()) {
                addFile(arguments[++i]);
            }
            continue;
        }
        if (argument.empty()) {
            continue;
        }
        const bool hyphen = argument.front() == '-';
        if (!hyphen && !IsOptionWord(argument) && exists(argument)) {
            addFile(argument);
            continue;
        }
        std::vector<std::string> split = ArgumentWords(argument);
        if (!BeginsWithFileWord(argument) && !OnlyOptionWords(split) &&
            (LooksLikePath(argument) || (!hyphen && argument.front() != '/'))) {
            addFile(argument);
            continue;
        }
        for (std::string& word : split) {
            if (IsFileLetter(word.front()) && word.size() > 1) {
                addFile(word.substr(1));
            } else if (IsKnownWord(word)) {
                words.push_back(std::move(word)); // words the parser would ignore are left out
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
    // The slash after the colon is required because C:x.hex still depends on the current folder of
    // that drive.
    return path.size() >= 3 && ((letter | 0x20) >= 'a' && (letter | 0x20) <= 'z') && path[1] == ':' &&
           (path[2] == '\\' || path[2] == '/');
}

// The value of an F word of a text: after the F, between the first and the second double
// quote when it holds one.
std::string TextWordPath(std::string_view word) {
    // The quotes must come off just as the parser takes them off, or the file settled here would
    // not be the one loaded.
    std::string value(word.substr(1));
    if (const auto open = value.find('"'); open != std::string::npos) {
        value.erase(0, open + 1);
        if (const auto close = value.find('"'); close != std::string::npos) {
            value.resize(close);
        }
    }
    return value;
}

// Windows: a backslash after the first character or a drive's colon (D:\fw.hex is no D word).
bool HoldsWindowsFolder(std::string_view argument) {
    return argument.find('\\', 1) != std::string_view::npos || (argument.size() > 1 && argument[1] == ':');
}

std::string WithoutDoubleQuotes(std::string_view text) {
    std::string out;
    for (const char c : text) {
        if (c != '"') {
            out += c;
        }
    }
    return out;
}

// One blank-separated argument of a text, after the program's path, is a path given alone
// by the rule of argument lists: an existing file that is not an option word, or an absolute
// path (a drive or a share); else, unless
// it begins with an F word or holds only option words (and names no folder), any argument
// that does not begin with a hyphen or a slash (inside its quotes too), which on Windows
// begin options. Otherwise it holds option words.
bool IsTextArgumentAPath(std::string_view argument, const PathLookup& lookup) {
    const std::string value = WithoutDoubleQuotes(argument);
    if (value.empty() || value.front() == '-' || value.front() == '/') {
        return false;
    }
    if (!IsOptionWord(value)) {
        const Result<std::string> absolute =
            IsAbsoluteWindowsPath(value) ? Result<std::string>(value) : lookup.absolute(value);
        if (absolute.ok() && lookup.exists(*absolute)) {
            return true;
        }
    }
    if (IsAbsoluteWindowsPath(value)) {
        return true; // F:\fw.hex is a file on drive F, never an F word
    }
    if (BeginsWithFileWord(argument) && argument.front() != '"') {
        return false;
    }
    return !OnlyOptionWords(ArgumentWords(argument)) || HoldsWindowsFolder(value);
}

// The words of one argument of a text, each relative F path made absolute.
void ResolveTextWords(std::string_view text, const PathLookup& lookup, std::string* problem,
                      std::string& out) {
    bool inside = false;
    std::size_t start = 0;
    const auto endWord = [&](std::size_t end) {
        const std::string_view word = text.substr(start, end - start);
        if (word.empty()) {
            return;
        }
        std::string path = word.size() > 1 && IsFileLetter(word[0]) ? TextWordPath(word) : "";
        Result<std::string> absolute =
            path.empty() || IsAbsoluteWindowsPath(path) ? Result<std::string>(path) : lookup.absolute(path);
        if (!absolute.ok()) {
            if (problem != nullptr && problem->empty()) {
                *problem = "cannot resolve " + path + ": " + absolute.error().message;
            }
        } else if (!path.empty() && !IsAbsoluteWindowsPath(path)) {
            out += word[0];
            out += '"' + *absolute + '"';
        } else {
            out += word;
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
}

// The end of the blank-separated argument that begins at start (blanks inside double
// quotes belong to it).
std::size_t ArgumentEnd(std::string_view text, std::size_t start) {
    bool inside = false;
    std::size_t i = start;
    for (; i < text.size(); ++i) {
        if (text[i] == '"') {
            inside = !inside;
        } else if (!inside && (text[i] == ' ' || text[i] == '\t')) {
            break;
        }
    }
    return i;
}

std::string ResolveText(std::string_view text, const PathLookup& lookup, std::string* problem) {
    std::string out;
    std::size_t at = 0;
    bool first = true;    // the program's own path, as it stands
    bool qtValue = false; // the value of a Qt option, as it stands
    while (at < text.size()) {
        if (text[at] == ' ' || text[at] == '\t') {
            out += text[at++];
            continue;
        }
        const std::size_t end = ArgumentEnd(text, at);
        const std::string_view argument = text.substr(at, end - at);
        if (first) {
            // The program's path: up to its closing quote, or to the first separator.
            std::size_t stop = 0;
            if (argument.front() == '"') {
                stop = argument.find('"', 1);
                stop = stop == std::string_view::npos ? argument.size() : stop + 1;
            } else {
                stop = argument.find_first_of("-/");
                stop = stop == std::string_view::npos || stop == 0 ? argument.size() : stop;
            }
            out += argument.substr(0, stop);
            ResolveTextWords(argument.substr(stop), lookup, problem, out);
            first = false;
        } else if (qtValue) {
            out += argument;
            qtValue = false;
        } else if (IsQtOptionWithValue(WithoutDoubleQuotes(argument))) {
            out += argument;
            qtValue = true;
        } else if (IsTextArgumentAPath(argument, lookup)) {
            const std::string path = WithoutDoubleQuotes(argument);
            Result<std::string> absolute =
                IsAbsoluteWindowsPath(path) ? Result<std::string>(path) : lookup.absolute(path);
            if (absolute.ok()) {
                out += "F\"" + *absolute + '"';
            } else if (problem != nullptr && problem->empty()) {
                *problem = "cannot resolve " + path + ": " + absolute.error().message;
            }
        } else {
            ResolveTextWords(argument, lookup, problem, out);
        }
        at = end;
    }
    return out;
}

} // namespace

std::vector<std::string> ArgumentWords(std::string_view argument) {
    std::vector<std::string> words;
    std::string word;
    bool inside = false;
    for (std::size_t i = 0; i < argument.size(); ++i) {
        const char c = argument[i];
        // An F counts only where a word begins, so the ones in UOFF stay part of that word; an F
        // that ends the argument becomes a plain one-letter word.
        if (!inside && word.empty() && IsFileLetter(c) && i + 1 < argument.size()) {
            const std::string_view rest = argument.substr(i + 1);
            const auto close = rest.front() == '"' ? rest.find('"', 1) : std::string_view::npos;
            if (close == std::string_view::npos) {
                words.push_back("F" + std::string(rest));
                return words;
            }
            // In F"a b"-W the closing quote is at index 4 of rest, which gives Fa b; i then moves
            // to 5, the same quote in argument, and the scan goes on at the hyphen to find W.
            words.push_back("F" + std::string(rest.substr(1, close - 1)));
            // What follows the closing quote belongs to the F word, up to the next separator.
            i += 1 + close;
            while (i + 1 < argument.size() && !IsSeparator(argument[i + 1])) {
                ++i;
            }
            continue;
        }
        // Quotes stay in the word, so P"a-b" comes out whole with them and the parser strips them
        // later.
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

std::string ResolveFilePaths(std::string_view commandLine, const PathLookup& lookup, std::string* problem) {
    if (platform::IsArgumentList(commandLine)) {
        const auto arguments = platform::DecodeArgumentList(commandLine);
        // A malformed list goes back unchanged and sets no problem; the parser then finds no words
        // in it.
        return arguments ? ResolveArguments(*arguments, lookup, problem) : std::string(commandLine);
    }
    return ResolveText(commandLine, lookup, problem);
}

Result<std::string> OwnCommandLine(int argc, const char* const* argv) {
    std::string problem;
    std::string resolved = ResolveFilePaths(platform::ProcessCommandLine(argc, argv),
                                            {platform::AbsolutePathIfKnown, FileExistsAt}, &problem);
    // The resolved text lacks the word that failed, so it must not be used: with no F word left
    // the parser may fall back to CurrentFile, and a W would then write that file instead.
    if (!problem.empty()) {
        return Fail(problem);
    }
    return resolved;
}

} // namespace haldrix
