// Serial encodings, list files and their values.
#include "production/serial_encoding.h"

#include "checksums/sha256.h"
#include "platform/ascii_digits.h"
#include "platform/file_reading.h"
#include "production/serial_numbers.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <unordered_map>

namespace haldrix::production {
namespace {

// Takes a serial through three forms: the text as given, one kept spelling that is compared and
// hashed, and the bytes put in the image. WholeValue and WholeText read and write numbers and MAC
// addresses, and KeptValue joins them, so that different spellings of one value meet.
// ReadSerialList loads a file for ParseSerialList, which spells out blocks, refuses duplicates and
// returns values in file order. EncodeValue and EncodeNumber make the bytes. CheckSerialBytesPlace
// has to pass before StampBytes, which tests no bounds itself.
std::optional<std::uint64_t> ParseMac(std::string_view text) {
    if (text.size() != 17) {
        return std::nullopt;
    }
    std::uint64_t value = 0;
    for (std::size_t i = 0; i < 17; ++i) {
        const char c = text[i];
        // Indexes 2, 5, 8, 11 and 14 must be colons; the other 12 characters are digits of 4 bits
        // each, 48 bits in all, so value cannot overflow.
        if (i % 3 == 2) {
            if (c != ':') {
                return std::nullopt;
            }
            continue;
        }
        const int digit = platform::DigitValue(c);
        if (digit < 0) {
            return std::nullopt;
        }
        value = value * 16 + static_cast<unsigned>(digit);
    }
    return value;
}

// The opposite of ParseMac, in upper case and with the highest byte first. The text takes 17
// characters and its ending zero, within the 24 reserved.
std::string MacText(std::uint64_t value) {
    char text[24];
    std::snprintf(text, sizeof text, "%02X:%02X:%02X:%02X:%02X:%02X",
                  static_cast<unsigned>(value >> 40 & 0xFF), static_cast<unsigned>(value >> 32 & 0xFF),
                  static_cast<unsigned>(value >> 24 & 0xFF), static_cast<unsigned>(value >> 16 & 0xFF),
                  static_cast<unsigned>(value >> 8 & 0xFF), static_cast<unsigned>(value & 0xFF));
    return text;
}

// Where char is signed, bytes from 0x80 up are negative and fail the first comparison; where it is
// unsigned, they fail the second.
bool Printable(char c) {
    return c >= 0x20 && c <= 0x7E;
}

// A value as a whole number (a u32 or a MAC address), for blocks.
std::optional<std::uint64_t> WholeValue(const SerialEncoding& encoding, std::string_view text) {
    // Callers keep Ascii away from here: it has no whole-number form and would be read as a 32-bit
    // number.
    if (encoding.kind == SerialKind::Mac48) {
        return ParseMac(text);
    }
    const auto number = ParseNumber32(text);
    return number ? std::optional<std::uint64_t>(*number) : std::nullopt;
}

// Has to write what WholeValue reads back, since EncodeValue parses the kept text again.
std::string WholeText(const SerialEncoding& encoding, std::uint64_t value) {
    return encoding.kind == SerialKind::Mac48 ? MacText(value) : std::to_string(value);
}

// What one value of encoding looks like, for the messages.
std::string ValueShape(const SerialEncoding& encoding) {
    // The text is a phrase without a verb, because callers put it after "not " or "each ".
    switch (encoding.kind) {
    case SerialKind::U32Le:
    case SerialKind::U32Be:
        return "a 32-bit number (decimal or 0x hexadecimal)";
    case SerialKind::Mac48:
        return "a MAC address (six two-digit hexadecimal bytes joined by \":\", 00:1B:C5:00:00:2A)";
    case SerialKind::Ascii:
        return "text of 1 to " + std::to_string(encoding.width) + " printable ASCII characters";
    }
    return {};
}

} // namespace

// Kind and width are set together, as the placement check, the zero padding and the digit count
// all read width directly. Names match exactly, in lower case.
Result<SerialEncoding> ParseEncoding(std::string_view text) {
    if (text == "u32le") {
        return SerialEncoding{SerialKind::U32Le, 4};
    }
    if (text == "u32be") {
        return SerialEncoding{SerialKind::U32Be, 4};
    }
    if (text == "mac48") {
        return SerialEncoding{SerialKind::Mac48, 6};
    }
    if (text.starts_with("ascii:")) {
        const auto width = ParseNumber32(text.substr(6));
        // The bounds keep width above 0, so a value has room for at least one character, and cap
        // the bytes it can take in the image.
        if (!width || text.substr(6).starts_with("0x") || *width < 1 || *width > kMostAsciiBytes) {
            return Fail("--encoding ascii:N takes N from 1 to " + std::to_string(kMostAsciiBytes) +
                        " (bytes, decimal)");
        }
        return SerialEncoding{SerialKind::Ascii, *width};
    }
    return Fail("--encoding takes u32le, u32be, mac48 or ascii:N");
}

// These names go into job texts and the records, so changing one would make stored text unreadable
// to ParseEncoding or unequal to what was kept.
std::string EncodingText(const SerialEncoding& encoding) {
    switch (encoding.kind) {
    case SerialKind::U32Le:
        return "u32le";
    case SerialKind::U32Be:
        return "u32be";
    case SerialKind::Mac48:
        return "mac48";
    case SerialKind::Ascii:
        return "ascii:" + std::to_string(encoding.width);
    }
    return {};
}

// Numbers and MAC addresses are parsed and written again, which removes differences such as 0x3E8
// against 1000. ASCII text is checked but kept as given, so "a7" and "A7" stay two values.
Result<std::string> KeptValue(const SerialEncoding& encoding, std::string_view text) {
    if (encoding.kind == SerialKind::Ascii) {
        if (text.empty() || text.size() > encoding.width) {
            return Fail("not " + ValueShape(encoding) + " (it has " + std::to_string(text.size()) +
                        " characters)");
        }
        for (const char c : text) {
            if (!Printable(c)) {
                // The cast to an unsigned byte matters for the message: a signed char holding 0xE9
                // would otherwise widen and show as 0xFFFFFFE9.
                return Fail("not " + ValueShape(encoding) + " (it holds the byte " +
                            HexText(static_cast<std::uint8_t>(c)) + ")");
            }
        }
        // front() and back() need a character to look at; the empty case has already been refused
        // above.
        if (text.front() == ' ' || text.back() == ' ') {
            return Fail("a value does not begin or end with a space");
        }
        return std::string(text);
    }
    const auto whole = WholeValue(encoding, text);
    if (!whole) {
        return Fail("not " + ValueShape(encoding));
    }
    return WholeText(encoding, *whole);
}

// The value goes through KeptValue first, so the dereferences below always have a number to read:
// text that does not parse has already returned a failure.
Result<std::vector<std::uint8_t>> EncodeValue(const SerialEncoding& encoding, std::string_view value) {
    const auto kept = KeptValue(encoding, value);
    if (!kept.ok()) {
        return kept.error();
    }
    std::vector<std::uint8_t> bytes;
    switch (encoding.kind) {
    case SerialKind::U32Le:
    case SerialKind::U32Be:
        return EncodeNumber(encoding, static_cast<std::uint32_t>(*WholeValue(encoding, *kept)));
    case SerialKind::Mac48: {
        const std::uint64_t mac = *ParseMac(*kept);
        // Goes from the highest byte to the lowest, so the image holds the address in its written
        // order: 00:1B:C5:00:00:2A gives 00 1B C5 00 00 2A.
        for (int i = 5; i >= 0; --i) {
            bytes.push_back(static_cast<std::uint8_t>(mac >> (8 * i)));
        }
        return bytes;
    }
    case SerialKind::Ascii:
        bytes.assign(kept->begin(), kept->end());
        // Fills up to the full width, so the bytes cover the whole place that was checked: "A7"
        // under ascii:4 becomes 41 37 00 00.
        bytes.resize(encoding.width, 0x00);
        return bytes;
    }
    return bytes;
}

Status CheckCounterEncoding(const SerialEncoding& encoding, std::uint32_t last) {
    if (encoding.kind == SerialKind::Mac48) {
        return Fail("--encoding mac48 takes its addresses from a list (--serial-list ADDR:FILE), not from "
                    "--serial");
    }
    // The two 32-bit kinds need no test, as LAST is itself a 32-bit number. For ascii:N the
    // decimal length decides: 10000 has 5 digits and does not fit ascii:4.
    if (encoding.kind == SerialKind::Ascii && std::to_string(last).size() > encoding.width) {
        return Fail("--serial: LAST " + std::to_string(last) + " has more digits than " +
                    EncodingText(encoding) + " holds (give LAST, or a wider ascii:N)");
    }
    return {};
}

Result<std::vector<std::uint8_t>> EncodeNumber(const SerialEncoding& encoding, std::uint32_t number) {
    std::vector<std::uint8_t> bytes;
    switch (encoding.kind) {
    case SerialKind::U32Le:
        // Lowest byte first: 1000 is 0x3E8 and gives E8 03 00 00. The big-endian loop below gives
        // 00 00 03 E8.
        for (int i = 0; i < 4; ++i) {
            bytes.push_back(static_cast<std::uint8_t>(number >> (8 * i)));
        }
        return bytes;
    case SerialKind::U32Be:
        for (int i = 3; i >= 0; --i) {
            bytes.push_back(static_cast<std::uint8_t>(number >> (8 * i)));
        }
        return bytes;
    case SerialKind::Mac48:
    case SerialKind::Ascii:
        break;
    }
    // Turns mac48 away and makes sure the digits fit; without it the unsigned subtraction below
    // would wrap for a number that is too long.
    if (const Status fits = CheckCounterEncoding(encoding, number); !fits.ok()) {
        return fits.error();
    }
    std::string digits = std::to_string(number);
    // 42 under ascii:4 has 2 digits, so two zeros go in front: "0042". Unlike a list's text in
    // EncodeValue, which ends in zero bytes, a counter fills its width with digits.
    digits.insert(0, encoding.width - digits.size(), '0');
    bytes.assign(digits.begin(), digits.end());
    return bytes;
}

Status CheckSerialBytesPlace(std::uint32_t address, const SerialEncoding& encoding, const CodeImage& image,
                             bool overwrite, std::string_view option) {
    const std::string name(option);
    // The last address at which width bytes still fit: in an image of 0x40000 bytes, ascii:8 may
    // start at 0x3FFF8 at the latest. Subtracting from the size, not adding to the address, keeps
    // a very high address from wrapping past the test. The image must be at least width bytes
    // long.
    const auto most = static_cast<std::uint32_t>(image.size() - encoding.width);
    if (address > most) {
        return Fail(name + ": ADDR " + HexText(address) + " lies outside the image for " +
                    EncodingText(encoding) + " (0x0 to " + HexText(most) + ")");
    }
    // Only the 32-bit numbers have to be aligned; mac48 and ascii:N may start at any address, odd
    // ones included.
    const bool number = encoding.kind == SerialKind::U32Le || encoding.kind == SerialKind::U32Be;
    if (number && address % 4 != 0) {
        return Fail(name + ": ADDR " + HexText(address) + " is not a multiple of 4");
    }
    if (!overwrite) {
        // Looks at every byte the serial will take, and the refusal names the first one in use.
        for (std::uint32_t i = 0; i < encoding.width; ++i) {
            if (image[address + i] != ErasedByte) {
                return Fail(name + ": the file holds data at " + HexText(address + i) +
                            " (not erased, 0xFF); --serial-overwrite puts the serial number there anyway");
            }
        }
    }
    return {};
}

// Writes as many bytes as it is given. Those from EncodeValue and EncodeNumber match the
// encoding's width, which is the length CheckSerialBytesPlace tested.
void StampBytes(CodeImage& image, std::uint32_t address, const std::vector<std::uint8_t>& bytes) {
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        image[address + i] = bytes[i];
    }
}

Result<SerialListOption> ParseSerialListOption(std::string_view text) {
    // Only the first colon separates, so the file's path may hold colons of its own, as in
    // 0x3FF00:C:\ids.txt.
    const std::size_t colon = text.find(':');
    if (colon == std::string_view::npos || colon + 1 == text.size()) {
        return Fail("--serial-list takes ADDR:FILE");
    }
    const auto address = ParseNumber32(text.substr(0, colon));
    if (!address) {
        return Fail("--serial-list: ADDR is not a 32-bit number (decimal or 0x hexadecimal)");
    }
    return SerialListOption{*address, std::string(text.substr(colon + 1))};
}

// Each line is turned into its values in given, and these are then checked against all earlier
// lines. One bad line refuses the whole list, so a caller never gets part of it.
Result<std::vector<std::string>> ParseSerialList(std::string_view text, const SerialEncoding& encoding,
                                                 const std::string& name) {
    std::vector<std::string> values;
    std::unordered_map<std::string, std::size_t> lineOf; // value -> the line that gave it
    std::size_t line = 0;
    while (!text.empty()) {
        ++line;
        const std::size_t end = text.find('\n');
        std::string_view value = text.substr(0, end);
        // Takes the line end away with the line. A last line without LF is still read, and a final
        // LF does not count as an empty line, because the loop ends once text is empty.
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        if (value.ends_with('\r')) {
            value.remove_suffix(1);
        }
        const std::string at = name + " line " + std::to_string(line) + ": ";
        if (value.empty()) {
            return Fail(at + "empty (one value a line, no empty lines)");
        }
        std::vector<std::string> given;
        const std::size_t dash = value.find('-');
        // In ASCII text a dash is an ordinary character, so "A-7" is one value; numbers and MAC
        // addresses contain no dash, so there the first one splits a block.
        if (encoding.kind != SerialKind::Ascii && dash != std::string_view::npos) {
            const auto first = WholeValue(encoding, value.substr(0, dash));
            const auto last = WholeValue(encoding, value.substr(dash + 1));
            if (!first || !last) {
                return Fail(at + "a block is FIRST-LAST, each " + ValueShape(encoding));
            }
            if (*last < *first) {
                return Fail(at + "the block ends below its start");
            }
            // A block holds last - first + 1 values, hence >= here. With 99,998 values held, 2
            // places are left: a block 5-7 has difference 2 and is refused, while 5-6 passes.
            // Testing before the loop keeps a huge block from being spelled out. The subtraction
            // cannot wrap, as values never grows past the limit.
            if (*last - *first >= kMostListValues - values.size()) {
                return Fail(at + "the list holds more than " + std::to_string(kMostListValues) + " values");
            }
            // v has 64 bits so that a block ending at 4294967295 comes to an end; a 32-bit counter
            // would wrap to 0 and go on.
            for (std::uint64_t v = *first; v <= *last; ++v) {
                given.push_back(WholeText(encoding, v));
            }
        } else {
            auto kept = KeptValue(encoding, value);
            if (!kept.ok()) {
                // Control characters are shown by their codes, not sent to the terminal.
                std::string shown;
                for (const char c : value) {
                    shown += Printable(c) ? std::string(1, c) : HexText(static_cast<std::uint8_t>(c));
                }
                return Fail(at + "\"" + shown + "\" is " + kept.error().message);
            }
            if (values.size() >= kMostListValues) {
                return Fail(at + "the list holds more than " + std::to_string(kMostListValues) + " values");
            }
            given.push_back(std::move(*kept));
        }
        for (std::string& v : given) {
            const auto [seen, added] = lineOf.emplace(v, line);
            if (!added) {
                return Fail(at + v + " is on line " + std::to_string(seen->second) +
                            " already (each value goes to one board)");
            }
            values.push_back(std::move(v));
        }
    }
    // Reached only for an empty text, since every line read above either adds a value or returns a
    // failure.
    if (values.empty()) {
        return Fail(name + ": the list holds no values");
    }
    return values;
}

Result<std::vector<std::string>> ReadSerialList(const std::string& path, const SerialEncoding& encoding) {
    const platform::OpenedForReading opened = platform::OpenRegularFileForReading(path);
    switch (opened.status) {
    case platform::OpenForReadingStatus::Ok:
        break;
    case platform::OpenForReadingStatus::NotFound:
        return Fail(path + ": no such file");
    case platform::OpenForReadingStatus::NotRegular:
        return Fail(path + ": not a regular file");
    case platform::OpenForReadingStatus::Failed:
        return Fail(path + ": cannot be read (" + std::strerror(opened.error) + ")");
    }
    // Takes over the open file, so it is closed on every return below.
    const std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(opened.file, &std::fclose);
    std::string text;
    char block[65536];
    for (std::size_t got; (got = std::fread(block, 1, sizeof block, file.get())) > 0;) {
        text.append(block, got);
        // Tested after each block, so reading stops at most one block beyond the limit however
        // large the file is.
        if (text.size() > kMostListFileBytes) {
            return Fail(path + ": larger than " + std::to_string(kMostListFileBytes >> 20) +
                        " MiB: not a list of serials");
        }
    }
    // fread gives 0 both at the end and on an error; without this test a list cut short by a read
    // error would be taken as complete.
    if (std::ferror(file.get())) {
        return Fail(path + ": cannot be read (" + std::strerror(errno) + ")");
    }
    return ParseSerialList(text, encoding, path);
}

// Hashes the kept values, not the file, so CR LF ends, hexadecimal numbers or a block in place of
// its single lines give the same identity, while another order gives a different one. The LF after
// each value keeps boundaries apart: "1", "23" and "12", "3" do not join to the same text.
std::string SerialListSha256(const std::vector<std::string>& values) {
    std::string text;
    for (const std::string& value : values) {
        text += value;
        text += '\n';
    }
    return Sha256Hex(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
}

} // namespace haldrix::production
