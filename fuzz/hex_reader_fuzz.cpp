// libFuzzer target for the Intel HEX reader.
//
// The first input byte chooses clearFirst, whether the buffer is refilled before the read,
// and the way in: the whole read, the rules applied to text in memory, or the block feeder
// of the file reader with a small block, so that lines cut by a block's end are carried
// over; the rest is the HEX text. Every input must either read successfully or fail with
// one of the reader's line messages and leave the buffer unchanged byte for byte. Either
// way the outcome, and the count of dropped bytes, must match a plain line-by-line reading
// of the same rules below, which shares no code with the reader.
#include "image/image_files.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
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

// The field of width characters at pos: its value, 0 if a character is not a hex digit
// or the field runs past the line.
unsigned Field(const std::string& line, std::size_t pos, std::size_t width) {
    if (pos + width > line.size()) {
        return 0;
    }
    unsigned value = 0;
    for (std::size_t i = 0; i < width; ++i) {
        const int d = Digit(line[pos + i]);
        if (d < 0) {
            return 0;
        }
        value = value * 16 + static_cast<unsigned>(d);
    }
    return value;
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

struct Dropped {
    std::uint64_t bytes = 0;
    std::uint64_t lowest = 0;
};

// Returns the failure text, or an empty view on success.
std::string_view ReferenceApply(std::string_view text, CodeImage& image, Dropped& dropped) {
    text = text.substr(0, text.find('\0'));
    std::uint64_t base = 0;
    dropped = {};
    for (const std::string& line : SplitLines(text)) {
        if (line.empty() || line[0] == ';') {
            continue;
        }
        if (line[0] != ':' || line.size() < 11) {
            return haldrix::kLineMustBeginWithColon;
        }
        const unsigned n = Field(line, 1, 2);
        if (line.size() != 2 * n + 11) {
            return haldrix::kLineTooShort;
        }
        unsigned sum = Field(line, 1, 2) + Field(line, 3, 2) + Field(line, 5, 2) + Field(line, 7, 2);
        for (unsigned j = 0; j < n; ++j) {
            sum += Field(line, 9 + 2 * j, 2);
        }
        if ((256 - sum % 256) % 256 != Field(line, line.size() - 2, 2)) {
            return haldrix::kChecksumError;
        }
        const unsigned type = Field(line, 7, 2);
        if (type == 0) {
            const std::uint64_t first = base + Field(line, 3, 4);
            if (n >= 1 && first + n - 1 <= 0x3FFFF) {
                for (unsigned j = 0; j < n; ++j) {
                    const bool valid = Digit(line[9 + 2 * j]) >= 0 && Digit(line[10 + 2 * j]) >= 0;
                    image[first + j] = valid ? static_cast<std::uint8_t>(Field(line, 9 + 2 * j, 2)) : 0xFF;
                }
            } else if (n >= 1) {
                dropped.lowest = dropped.bytes == 0 ? first : std::min(dropped.lowest, first);
                dropped.bytes += n;
            }
        } else if (type == 4) {
            base = std::uint64_t{Field(line, 9, 2)} << 24 | std::uint64_t{Field(line, 11, 2)} << 16;
        } else if (type == 2) {
            base = std::uint64_t{Field(line, 9, 2)} << 12 | std::uint64_t{Field(line, 11, 2)} << 4;
        }
    }
    return {};
}

void Check(bool condition) {
    if (!condition) {
        std::abort();
    }
}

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
        haldrix::CodeBuffer.fill(data[0]); // else it holds what the last input left
    }
    before = haldrix::CodeBuffer;
    const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
    if (clearFirst) {
        expected.fill(0xFF);
    } else {
        expected = before;
    }
    Dropped dropped;
    const std::string_view failure = ReferenceApply(text, expected, dropped);
    const auto checkDropped = [&](const haldrix::ReadResult& result) {
        if (failure.empty()) {
            Check(result.droppedBytes == dropped.bytes);
            Check(dropped.bytes == 0 || result.lowestDroppedAddress == dropped.lowest);
        }
    };

    // Half the inputs go through the whole read; the others only through the rules applied
    // to an image in place (no scratch allocation: many more inputs per second), half of
    // them fed in blocks of 1024 to 1939 bytes.
    if ((data[0] & 4) != 0) {
        const haldrix::ReadResult result = haldrix::ReadHexText(text, clearFirst);
        Check(result.message == failure);
        Check(result.status == (failure.empty() ? haldrix::ReadStatus::Ok : haldrix::ReadStatus::BadFormat));
        Check(haldrix::CodeBuffer == (failure.empty() ? expected : before));
        checkDropped(result);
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
    Check(result.message == failure);
    Check(result.ok() == failure.empty());
    if (failure.empty()) {
        Check(applied == expected);
    }
    checkDropped(result);
    return 0;
}
