// libFuzzer target for the Intel HEX reader.
//
// The first input byte chooses clearFirst, whether the buffer is refilled before the read,
// and the way in: the whole read, the rules applied to text in memory, or the block feeder
// of the file reader with a small block, so that lines cut by a block's end are carried
// over; the rest is the HEX text. Every input must either read successfully or fail with
// one of the reader's line messages and its line number (and column, for a character that is
// not a hex digit), or as a text that stores no byte,
// and leave the buffer unchanged byte for byte. Either way the outcome, the dropped bytes
// and the notes behind the warnings must match a plain line-by-line reading of the same
// rules below, which shares no code with the reader but the text of a no-data failure.
#include "image/image_files.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace {

using haldrix::CodeImage;

int Digit(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    return -1;
}

// The field of width characters at pos: its value, 0 if the field runs past the line (every
// character of a field inside the line has been checked to be a digit).
unsigned Field(const std::string& line, std::size_t pos, std::size_t width) {
    if (pos + width > line.size()) {
        return 0;
    }
    unsigned value = 0;
    for (std::size_t i = 0; i < width; ++i) {
        value = value * 16 + static_cast<unsigned>(Digit(line[pos + i]));
    }
    return value;
}

// The index of the first character at or after from that is not a hex digit, or npos.
std::size_t FirstNotHex(const std::string& line, std::size_t from, std::size_t to) {
    for (std::size_t i = from; i < to; ++i) {
        if (Digit(line[i]) < 0) {
            return i;
        }
    }
    return std::string::npos;
}

std::vector<std::string> SplitLines(std::string_view text) {
    std::vector<std::string> lines(1);
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' || text[i] == '\n') {
            if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
                ++i;
            }
            lines.emplace_back();
        } else {
            lines.back() += text[i];
        }
    }
    return lines;
}

bool AllCtrlZ(const std::string& line) {
    return std::all_of(line.begin(), line.end(), [](char c) { return c == '\x1A'; });
}

// What a plain reading finds: the failure text and its line, or the notes of a good read.
struct Outcome {
    std::string_view failure; // empty: no bad line
    std::uint64_t line = 0;
    std::uint64_t column = 0;
    std::uint64_t stored = 0;
    std::uint64_t lowestData = UINT64_MAX;
    std::uint64_t droppedBytes = 0;
    std::uint64_t lowestDropped = UINT64_MAX;
    haldrix::HexNotes notes;
};

void Fail(Outcome& outcome, std::string_view failure, std::uint64_t line) {
    outcome.failure = failure;
    outcome.line = line;
}

// The line that last stored a byte at each address, and the addresses to clear afterwards.
std::vector<std::uint64_t> givenOn(0x40000, 0);
std::vector<std::uint64_t> givenAt;

Outcome ReferenceApply(std::string_view text, CodeImage& image) {
    text = text.substr(0, text.find('\0'));
    for (const std::uint64_t address : givenAt) {
        givenOn[address] = 0;
    }
    givenAt.clear();
    std::uint64_t base = 0;
    Outcome outcome;
    bool endSeen = false;
    std::uint64_t ctrlZLine = 0;
    const std::vector<std::string> lines = SplitLines(text);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::string& line = lines[i];
        const std::uint64_t number = i + 1;
        if (ctrlZLine != 0) {
            if (!line.empty() && !AllCtrlZ(line)) {
                Fail(outcome, haldrix::kLineMustBeginWithColon, ctrlZLine);
                return outcome;
            }
            continue;
        }
        if (line.empty() || line[0] == ';') {
            continue;
        }
        if (AllCtrlZ(line)) {
            ctrlZLine = number;
            continue;
        }
        if (line[0] != ':' || line.size() < 11) {
            Fail(outcome, haldrix::kLineMustBeginWithColon, number);
            return outcome;
        }
        if (const std::size_t bad = FirstNotHex(line, 1, 3); bad != std::string::npos) {
            Fail(outcome, haldrix::kNotHexDigit, number);
            outcome.column = bad + 1;
            return outcome;
        }
        const unsigned n = Field(line, 1, 2);
        if (line.size() != 2 * n + 11) {
            Fail(outcome, line.size() < 2 * n + 11 ? haldrix::kLineTooShort : haldrix::kLineTooLong, number);
            return outcome;
        }
        if (const std::size_t bad = FirstNotHex(line, 3, line.size()); bad != std::string::npos) {
            Fail(outcome, haldrix::kNotHexDigit, number);
            outcome.column = bad + 1;
            return outcome;
        }
        unsigned sum = Field(line, 1, 2) + Field(line, 3, 2) + Field(line, 5, 2) + Field(line, 7, 2);
        for (unsigned j = 0; j < n; ++j) {
            sum += Field(line, 9 + 2 * j, 2);
        }
        if ((256 - sum % 256) % 256 != Field(line, line.size() - 2, 2)) {
            Fail(outcome, haldrix::kChecksumError, number);
            return outcome;
        }
        haldrix::HexNotes& notes = outcome.notes;
        if (endSeen) {
            notes.firstLineAfterEnd = notes.recordsAfterEnd == 0 ? number : notes.firstLineAfterEnd;
            ++notes.recordsAfterEnd;
        }
        const unsigned type = Field(line, 7, 2);
        if (type == 0 && n >= 1) {
            const std::uint64_t first = base + Field(line, 3, 4);
            const std::uint64_t last = first + n - 1;
            outcome.lowestData = std::min(outcome.lowestData, first);
            if (last <= 0x3FFFF) {
                unsigned differing = 0;
                for (unsigned j = 0; j < n; ++j) {
                    const auto value = static_cast<std::uint8_t>(Field(line, 9 + 2 * j, 2));
                    if (givenOn[first + j] != 0 && image[first + j] != value && differing++ == 0 &&
                        notes.overlapRecords == 0) {
                        notes.firstOverlapAddress = first + j;
                        notes.firstOverlapEarlierLine = givenOn[first + j];
                    }
                    image[first + j] = value;
                    givenOn[first + j] = number;
                    givenAt.push_back(first + j);
                }
                if (differing != 0 && notes.overlapRecords++ == 0) {
                    notes.firstOverlapLine = number;
                    notes.firstOverlapBytes = differing;
                }
                outcome.stored += n;
            } else if (first <= 0x3FFFF) {
                if (notes.crossingRecords == 0) {
                    notes.firstCrossingLine = number;
                    notes.firstCrossingAddress = first;
                    notes.firstCrossingSize = n;
                    notes.firstCrossingOutside = static_cast<unsigned>(last - 0x3FFFF);
                }
                ++notes.crossingRecords;
                outcome.droppedBytes += last - 0x3FFFF;
                outcome.lowestDropped = std::min<std::uint64_t>(outcome.lowestDropped, 0x40000);
            } else {
                outcome.droppedBytes += n;
                outcome.lowestDropped = std::min(outcome.lowestDropped, first);
            }
        } else if (type == 1) {
            endSeen = true;
        } else if (type == 4 || type == 2) {
            const std::uint64_t value = std::uint64_t{Field(line, 9, 2)} << 8 | Field(line, 11, 2);
            base = type == 4 ? value << 16 : value << 4;
            if (n != 2 && notes.oddAddressRecords++ == 0) {
                notes.firstOddAddressLine = number;
                notes.firstOddAddressType = type;
                notes.firstOddAddressCount = n;
            }
        } else if (type > 5) {
            if (notes.unknownRecords == 0) {
                notes.firstUnknownLine = number;
                notes.firstUnknownType = type;
            }
            ++notes.unknownRecords;
        }
    }
    outcome.notes.endRecordMissing = !endSeen;
    return outcome;
}

void Check(bool condition) {
    if (!condition) {
        std::abort();
    }
}

// The image the whole reads act on: the fuzz target's own, kept from one input to the next
// as a program keeps its image from one load to the next (libFuzzer gives the target no
// other place to keep it).
CodeImage held;
CodeImage before;
CodeImage expected;
CodeImage applied;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) {
        return 0;
    }
    const bool clearFirst = (data[0] & 1) != 0;
    if ((data[0] & 2) != 0) {
        held.fill(data[0]); // else it holds what the last input left
    }
    before = held;
    const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
    if (clearFirst) {
        expected.fill(0xFF);
    } else {
        expected = before;
    }
    const Outcome outcome = ReferenceApply(text, expected);
    const bool good = outcome.failure.empty() && outcome.stored != 0;
    const auto checkResult = [&](const haldrix::ReadResult& result) {
        if (!outcome.failure.empty()) {
            Check(result.status == haldrix::ReadStatus::BadFormat);
            Check(result.message ==
                  std::string(outcome.failure) + " \u2014 line " + std::to_string(outcome.line) +
                      (outcome.column != 0 ? ", column " + std::to_string(outcome.column) : ""));
            Check(result.line == outcome.line);
            Check(result.column == outcome.column);
        } else if (!good) {
            Check(result.status == haldrix::ReadStatus::NoData);
            const std::string crossing = haldrix::CrossingNote(outcome.notes);
            Check(result.message ==
                  haldrix::NoDataMessage({},
                                         outcome.lowestData != UINT64_MAX
                                             ? std::optional<std::uint64_t>(outcome.lowestData)
                                             : std::nullopt,
                                         haldrix::DataKind::HexRecords) +
                      (crossing.empty() ? "" : ": " + crossing));
        } else {
            Check(result.ok());
            Check(result.droppedBytes == outcome.droppedBytes);
            Check(outcome.droppedBytes == 0 || result.lowestDroppedAddress == outcome.lowestDropped);
            const haldrix::HexNotes& a = result.notes;
            const haldrix::HexNotes& b = outcome.notes;
            Check(a.endRecordMissing == b.endRecordMissing && a.recordsAfterEnd == b.recordsAfterEnd &&
                  a.firstLineAfterEnd == b.firstLineAfterEnd && a.unknownRecords == b.unknownRecords &&
                  a.firstUnknownLine == b.firstUnknownLine && a.firstUnknownType == b.firstUnknownType &&
                  a.crossingRecords == b.crossingRecords && a.firstCrossingLine == b.firstCrossingLine &&
                  a.firstCrossingAddress == b.firstCrossingAddress &&
                  a.firstCrossingSize == b.firstCrossingSize &&
                  a.firstCrossingOutside == b.firstCrossingOutside &&
                  a.oddAddressRecords == b.oddAddressRecords &&
                  a.firstOddAddressLine == b.firstOddAddressLine &&
                  a.firstOddAddressType == b.firstOddAddressType &&
                  a.firstOddAddressCount == b.firstOddAddressCount && a.overlapRecords == b.overlapRecords &&
                  a.firstOverlapLine == b.firstOverlapLine && a.firstOverlapBytes == b.firstOverlapBytes &&
                  a.firstOverlapAddress == b.firstOverlapAddress &&
                  a.firstOverlapEarlierLine == b.firstOverlapEarlierLine);
        }
    };

    // Half the inputs go through the whole read; the others only through the rules applied
    // to an image in place (no scratch allocation: many more inputs per second), half of
    // them fed in blocks of 1024 to 1939 bytes.
    if ((data[0] & 4) != 0) {
        const haldrix::ReadResult result = haldrix::ReadHexText(text, clearFirst, held);
        checkResult(result);
        Check(held == (good ? expected : before));
        return 0;
    }
    applied = before;
    if (clearFirst) {
        applied.fill(0xFF);
    }
    haldrix::ReadResult result;
    if ((data[0] & 8) != 0) {
        std::size_t at = 0;
        const haldrix::HexSource source = [&](char* out, std::size_t capacity) {
            const std::size_t given = std::min(capacity, text.size() - at);
            std::memcpy(out, text.data() + at, given);
            at += given;
            return haldrix::TextPiece{given, 0};
        };
        result = haldrix::ApplyHexBlocks(source, haldrix::kMinHexBlockSize + (data[0] >> 4) * 61U, applied);
    } else {
        result = haldrix::ApplyHexText(text, applied);
    }
    checkResult(result);
    if (good) {
        Check(applied == expected);
    }
    return 0;
}
