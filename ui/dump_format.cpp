// Dump line text, lines per page and the scroll limits of the memory dump.
#include "ui/dump_format.h"

#include <algorithm>

namespace haldrix {
namespace {

constexpr char kHexDigits[] = "0123456789ABCDEF";

// Fills the field from its last digit backwards, one nibble at a time, so leading zeros stay and
// bits above the field are dropped; the returned end lets calls chain.
char* PutHex(char* out, std::uint32_t value, int digits) {
    for (int i = digits - 1; i >= 0; --i) {
        out[i] = kHexDigits[value & 0xFu];
        value >>= 4;
    }
    return out + digits;
}

} // namespace

// The caller provides room for 11 address, 36 word, 2 separator and 20 text characters, 69 in all.
void FormatDumpLine(std::uint32_t address, std::span<const std::uint8_t, BytesPerLine> bytes, char* out) {
    out = PutHex(out, address >> 16, 4);
    *out++ = '_';
    out = PutHex(out, address & 0xFFFFu, 4);
    *out++ = ':';
    *out++ = ' ';
    for (std::size_t word = 0; word < 4; ++word) {
        const std::size_t at = word * 4;
        // The byte at the lowest address is the least significant: 78 56 34 12 prints as 12345678.
        const std::uint32_t value = std::uint32_t{bytes[at]} | std::uint32_t{bytes[at + 1]} << 8 |
                                    std::uint32_t{bytes[at + 2]} << 16 | std::uint32_t{bytes[at + 3]} << 24;
        out = PutHex(out, value, 8);
        *out++ = ' ';
    }
    *out++ = ';';
    *out++ = ' ';
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const std::uint8_t byte = bytes[i];
        *out++ = byte >= 0x20 && byte <= 0x7E ? static_cast<char>(byte) : '.';
        if (i % 4 == 3) {
            *out++ = ' ';
        }
    }
}

std::string FormatDumpLine(std::uint32_t address, std::span<const std::uint8_t, BytesPerLine> bytes) {
    std::string line(DumpLineLength, ' ');
    FormatDumpLine(address, bytes, line.data());
    return line;
}

int LinesPerPage(int screenHeight) {
    struct Step {
        int upTo;
        int lines;
    };
    // Must stay in ascending order, since the first match wins: height 768 gives 36 lines, 769
    // gives 42.
    static constexpr Step kSteps[] = {{480, 8}, {600, 25}, {768, 36}, {864, 42}, {960, 48}, {1024, 52}};
    for (const Step& step : kSteps) {
        if (screenHeight <= step.upTo) {
            return step.lines;
        }
    }
    return 64;
}

VisibleLines VisibleLinesAt(int position, int linesPerPage) {
    const int greatest = GreatestScrollPosition(linesPerPage);
    const int first = std::clamp(position, 0, greatest);
    return {first, first + linesPerPage - 1};
}

int WheelScrollPosition(int position, int wheelDelta, int linesPerPage) {
    if (wheelDelta == 0) {
        return position;
    }
    // Only the sign counts: a delta of 120 or 240 moves one line up.
    const int step = wheelDelta > 0 ? -1 : 1;
    return std::clamp(position + step, 0, GreatestScrollPosition(linesPerPage));
}

} // namespace haldrix
