// Narrowing the candidate CRC algorithms by good writes, and the knowledge's text form.
#include "checksums/crc_learning.h"

#include <sstream>

namespace haldrix {
namespace {

// Keeps the algorithms whose CRC matches the reported one, and converts that set to text and back.
// The first good write is tried against the whole catalogue, later ones only against the
// survivors, so the set can only shrink. Candidates are pointers into the catalogue: writing
// stores their names, and parsing looks the names up again.
constexpr std::string_view kHeader = "# haldrix: the programmer library's CRC-16, learned from good writes";
constexpr std::string_view kCandidates = "candidates";

} // namespace

CrcKnowledge LearnFromGoodWrite(const CrcKnowledge& known, std::span<const std::uint8_t> image,
                                std::uint16_t crc) {
    CrcKnowledge next;
    next.learning = true;
    if (!known.learning) {
        for (const Crc16Algorithm& algorithm : Crc16Catalogue()) {
            if (ComputeCrc16(algorithm, image) == crc) {
                next.candidates.push_back(&algorithm);
            }
        }
        return next;
    }
    for (const Crc16Algorithm* algorithm : known.candidates) {
        if (ComputeCrc16(*algorithm, image) == crc) {
            next.candidates.push_back(algorithm);
        }
    }
    return next;
}

std::string FormatCrcKnowledge(const CrcKnowledge& known) {
    std::string text(kHeader);
    text += "\n";
    // Before any good write the text is the header alone, which parses back to the same state.
    if (!known.learning) {
        return text;
    }
    text += kCandidates;
    for (const Crc16Algorithm* algorithm : known.candidates) {
        text += " ";
        text += algorithm->name;
    }
    text += "\n";
    return text;
}

std::optional<CrcKnowledge> ParseCrcKnowledge(std::string_view text) {
    CrcKnowledge known;
    std::istringstream lines{std::string(text)};
    for (std::string line; std::getline(lines, line);) {
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        if (line.empty() || line.front() == '#') {
            continue;
        }
        std::istringstream words(line);
        std::string key;
        words >> key;
        // The learning flag also records that the candidates line was seen, so a second one is
        // refused, as is any other key.
        if (key != kCandidates || known.learning) {
            return std::nullopt;
        }
        // Set before the names are read: a line with no names is valid and means that every
        // algorithm was ruled out.
        known.learning = true;
        for (std::string name; words >> name;) {
            const Crc16Algorithm* algorithm = FindCrc16(name);
            if (algorithm == nullptr) {
                return std::nullopt; // not written by this program: learn afresh
            }
            known.candidates.push_back(algorithm);
        }
    }
    return known;
}

} // namespace haldrix
