// How a serial goes into the image, and serials from a list of assigned values.
//
// --encoding u32le|u32be|mac48|ascii:N: the bytes a serial takes at its address:
//   u32le, u32be  a 32-bit number, little- or big-endian (4 bytes, ADDR a multiple of 4);
//   mac48         a 48-bit MAC address, "00:1B:C5:00:00:2A", its first byte first (6 bytes);
//   ascii:N       text of printable ASCII characters (space to ~), N bytes (1 to 64): a
//                 shorter value is followed by zero bytes; a counter's number is written in
//                 decimal with leading zeros to N digits.
// A counter (--serial) takes u32le, u32be or ascii:N; a MAC address comes from a list.
//
// --serial-list ADDR:FILE: FILE holds one value a line, given out in order, each to at most
// one board. A line of a number or MAC encoding may be a block FIRST-LAST
// ("00:1B:C5:00:00:00-00:1B:C5:00:0F:FF"), which stands for every value from FIRST to LAST.
// A value is kept in one written form (a number in decimal, a MAC address in upper case), so
// that one value never appears twice in another spelling. Lines end with LF or CR LF.
#pragma once

#include "image/code_buffer.h"
#include "platform/result.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace haldrix::production {

enum class SerialKind { U32Le, U32Be, Mac48, Ascii };

struct SerialEncoding {
    SerialKind kind = SerialKind::U32Le;
    std::uint32_t width = 4; // the bytes it takes in the image
    bool operator==(const SerialEncoding&) const = default;
};

inline constexpr std::uint32_t kMostAsciiBytes = 64;
// The most values a list may hold (a block counts every value in it).
inline constexpr std::size_t kMostListValues = 100000;
// The largest list file read.
inline constexpr std::size_t kMostListFileBytes = 8u << 20;

// Parses u32le, u32be, mac48 or ascii:N; a failure says what is taken.
Result<SerialEncoding> ParseEncoding(std::string_view text);
// "u32le", "ascii:8": what ParseEncoding reads back.
std::string EncodingText(const SerialEncoding& encoding);

// One value of encoding in its kept form ("0x3E8" reads "1000", "00:1b:c5:00:00:2a" reads
// "00:1B:C5:00:00:2A"); a failure says why the text is not one.
Result<std::string> KeptValue(const SerialEncoding& encoding, std::string_view text);
// The bytes of a value (as KeptValue takes it) in the image.
Result<std::vector<std::uint8_t>> EncodeValue(const SerialEncoding& encoding, std::string_view value);
// The bytes of a counter's number; refused for mac48, and for ascii:N when the number has
// more than N digits.
Result<std::vector<std::uint8_t>> EncodeNumber(const SerialEncoding& encoding, std::uint32_t number);
// Whether every number up to last fits encoding (a counter's plan, checked before its first
// unit); a refusal says why.
Status CheckCounterEncoding(const SerialEncoding& encoding, std::uint32_t last);

// Whether encoding's bytes may go at address in image (option names the option in the
// messages: "--serial", "--serial-list"); a refusal says why.
Status CheckSerialBytesPlace(std::uint32_t address, const SerialEncoding& encoding, const CodeImage& image,
                             bool overwrite, std::string_view option);
// Puts bytes at address (inside the image, checked before).
void StampBytes(CodeImage& image, std::uint32_t address, const std::vector<std::uint8_t>& bytes);

// --serial-list ADDR:FILE
struct SerialListOption {
    std::uint32_t address = 0;
    std::string file;
};
Result<SerialListOption> ParseSerialListOption(std::string_view text);

// The values of a list's text in their kept form, in order, blocks spelled out; a refusal
// names the line ("FILE line 7: 00:1B:C5:00:00:03 is on line 2 already").
Result<std::vector<std::string>> ParseSerialList(std::string_view text, const SerialEncoding& encoding,
                                                 const std::string& name);
// The same, read from the file at path (a regular file of at most kMostListFileBytes).
Result<std::vector<std::string>> ReadSerialList(const std::string& path, const SerialEncoding& encoding);

// The SHA-256 of the values as kept, one a line: the list's identity in the records.
std::string SerialListSha256(const std::vector<std::string>& values);

} // namespace haldrix::production
