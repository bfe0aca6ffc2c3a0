// The command-line parser: from a whole command-line text to a job record.
#include "automation/command_line_parser.h"

#include "automation/command_line_paths.h"
#include "platform/ascii_case.h"
#include "platform/command_line.h"
#include "platform/file_path.h"

#include <filesystem>
#include <set>
#include <system_error>

namespace haldrix {
namespace {

using platform::AsciiUpper;
using platform::EqualNoCase;
using platform::StartsWithNoCase;

std::string UpperCased(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        c = AsciiUpper(c);
    }
    return out;
}

// The word order: without regard to case, punctuation (the double quote among it)
// before digits before letters, as a locale-aware text order puts them. Bytes of
// 0x80 and above count as letters.
int CollationClass(unsigned char c) {
    if (c >= 0x80 || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) {
        return 2;
    }
    if (c >= '0' && c <= '9') {
        return 1;
    }
    return 0;
}

struct WordOrder {
    bool operator()(const std::string& a, const std::string& b) const {
        const std::size_t n = std::min(a.size(), b.size());
        for (std::size_t i = 0; i < n; ++i) {
            const auto x = static_cast<unsigned char>(AsciiUpper(a[i]));
            const auto y = static_cast<unsigned char>(AsciiUpper(b[i]));
            if (x == y) {
                continue;
            }
            const int cx = CollationClass(x);
            const int cy = CollationClass(y);
            return cx != cy ? cx < cy : x < y;
        }
        return a.size() < b.size();
    }
};

using WordList = std::set<std::string, WordOrder>;

bool IsSeparator(char c) {
    return c == ' ' || c == '-' || c == '/';
}

// Steps 2 to 5: trim, case, quote the bare program name, split into the ordered list.
WordList SplitWords(std::string_view raw, const ParseInputs& inputs) {
    std::size_t first = 0;
    std::size_t last = raw.size();
    while (first < last && static_cast<unsigned char>(raw[first]) <= 32) {
        ++first;
    }
    while (last > first && static_cast<unsigned char>(raw[last - 1]) <= 32) {
        --last;
    }
    std::string text(raw.substr(first, last - first));
    if (inputs.rules.upperCaseText) {
        text = UpperCased(text);
    }

    std::string name = UpperCased(inputs.programName);
    const auto quoteLeadingName = [&text, &name] {
        if (!name.empty() && StartsWithNoCase(text, name)) {
            text = '"' + text.substr(0, name.size()) + '"' + text.substr(name.size());
        }
    };
    quoteLeadingName();
    if (const auto dot = name.rfind('.'); dot != std::string::npos) {
        name.resize(dot);
        quoteLeadingName();
    }

    WordList words;
    std::string word;
    bool inside = false;
    for (const char c : text) {
        if (c == '"') {
            inside = !inside;
        }
        if (inside || !IsSeparator(c)) {
            word += c;
        } else if (!word.empty()) {
            words.insert(word);
            word.clear();
        }
    }
    if (!word.empty()) {
        words.insert(word);
    }
    return words;
}

// The ordered words of an argument list, each argument split on its own; the program's
// path is not in the list. A malformed list gives no words.
WordList ArgumentListWords(std::string_view text) {
    WordList words;
    for (const std::string& argument :
         platform::DecodeArgumentList(text).value_or(std::vector<std::string>{})) {
        for (std::string& word : ArgumentWords(argument)) {
            words.insert(std::move(word));
        }
    }
    return words;
}

// Deletes everything up to and including the first double quote, then everything from
// the next one on.
std::string WithoutQuotes(std::string value) {
    if (const auto open = value.find('"'); open != std::string::npos) {
        value.erase(0, open + 1);
        if (const auto close = value.find('"'); close != std::string::npos) {
            value.resize(close);
        }
    }
    return value;
}

bool Exists(const ParseInputs& inputs, const std::string& path) {
    if (path.empty()) {
        return false;
    }
    return inputs.fileExists ? inputs.fileExists(path) : FileExistsAt(path);
}

// literalPaths: the word comes from an argument list, where an F word's path is taken as
// it stands (a double quote in it is part of the file's name).
void ApplyWord(std::string word, bool literalPaths, TCmdRec& rec) {
    const auto startsWith = [&word](char letter) { return word.size() > 1 && AsciiUpper(word[0]) == letter; };
    if (startsWith('P')) {
        rec.sMCU = WithoutQuotes(word.substr(1));
    }
    if (startsWith('F')) {
        // A path that names no file stays: its load fails where the user sees it, and
        // the job then writes nothing.
        rec.sHEX = literalPaths ? word.substr(1) : WithoutQuotes(word.substr(1));
        rec.bHEXcode = true;
        if (literalPaths) {
            return; // the rest of the word is its path
        }
        if (const auto quote = word.find('"'); quote != std::string::npos) {
            word.resize(quote);
        }
    }
    if (word.size() == 1) {
        switch (AsciiUpper(word[0])) {
        case 'R':
            rec.bREAD = true;
            break;
        case 'W':
            rec.bWRITE = true;
            break;
        case 'V':
            rec.bVERIFY = true;
            break;
        case 'E':
            rec.bERASE = true;
            break;
        case 'B':
            rec.bBLANKCHK = true;
            break;
        case 'O':
            rec.bOPTIONS = true;
            break;
        case 'Q':
            rec.bQUIT = true;
            break;
        default:
            break;
        }
    }
    if (startsWith('U')) {
        if (EqualNoCase(word, "UOFF")) {
            rec.iCODEPROT = -1;
        } else if (EqualNoCase(word, "UON")) {
            rec.iCODEPROT = 1;
        }
    }
    if (startsWith('T')) {
        rec.bTimeBench = EqualNoCase(word, "TON");
    }
    if (startsWith('D')) {
        rec.bDEBUG = EqualNoCase(word, "DBG");
    }
}

} // namespace

void ParseCommandLine(std::string_view text, const ParseInputs& inputs, TCmdRec& rec) {
    ClearCmdRec(rec);
    if (platform::IsArgumentList(text)) {
        for (const std::string& word : ArgumentListWords(text)) {
            ApplyWord(word, true, rec);
        }
    } else {
        const WordList words = SplitWords(text, inputs);
        bool first = true;
        for (const std::string& word : words) {
            if (first) {
                first = false; // the program's own name whenever it is quoted
                continue;
            }
            ApplyWord(word, false, rec);
        }
    }
    if (!rec.bHEXcode && inputs.autoReload && Exists(inputs, inputs.currentFile)) {
        rec.sHEX = inputs.currentFile;
        rec.bHEXcode = true;
    }
    if (rec.sHEX.empty()) {
        rec.bWRITE = false;
    }
    rec.bActive = true;
}

std::vector<std::string> CommandLineWords(std::string_view text, const ParseInputs& inputs) {
    if (platform::IsArgumentList(text)) {
        const WordList words = ArgumentListWords(text);
        return {words.begin(), words.end()};
    }
    const WordList words = SplitWords(text, inputs);
    return {words.begin(), words.end()};
}

bool FileExistsAt(const std::string& path) {
    std::error_code error;
    const auto status = std::filesystem::status(platform::FileSystemPath(path), error);
    return !error && std::filesystem::exists(status) && !std::filesystem::is_directory(status);
}

} // namespace haldrix
