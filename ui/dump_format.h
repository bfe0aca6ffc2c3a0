// The memory dump's text and scrolling arithmetic, as pure functions.
//
// A dump line shows 16 bytes at address a:
//   "AAAA_AAAA: " then four groups of 8 uppercase hex digits, one per 32-bit word read
//   little-endian, each followed by a blank, then "; ", then one character per byte
//   (the byte when it is 0x20..0x7E, otherwise '.') with a blank after every fourth.
//   Sixteen 0xFF bytes at 0 give
//   "0000_0000: FFFFFFFF FFFFFFFF FFFFFFFF FFFFFFFF ; .... .... .... .... "
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace haldrix {

inline constexpr int BytesPerLine = 16;
inline constexpr int DumpLineCount = 0x40000 / BytesPerLine; // 16384 lines of the code buffer
inline constexpr std::size_t DumpLineLength = 69;            // trailing blank included

// The widest line, used to size the window.
inline constexpr std::string_view DumpSampleLine =
    "0000_0000: 00000000 00000000 00000000 00000000 ; .... .... .... ....";

// Writes one line into out (exactly DumpLineLength characters, no terminator).
void FormatDumpLine(std::uint32_t address, std::span<const std::uint8_t, BytesPerLine> bytes, char* out);
std::string FormatDumpLine(std::uint32_t address, std::span<const std::uint8_t, BytesPerLine> bytes);

// Lines shown by the dump, chosen once from the screen height in pixels.
int LinesPerPage(int screenHeight);

// The greatest first line: the last page ends with the last line of the buffer.
constexpr int GreatestScrollPosition(int linesPerPage) {
    return DumpLineCount - linesPerPage;
}

// The first and last line painted for a scroll position (the last page is never passed).
struct VisibleLines {
    int first;
    int last;
};
VisibleLines VisibleLinesAt(int position, int linesPerPage);

// The position after one wheel event: one line against the sign of the delta, kept
// inside 0 .. GreatestScrollPosition; a zero delta leaves the position alone.
int WheelScrollPosition(int position, int wheelDelta, int linesPerPage);

} // namespace haldrix
