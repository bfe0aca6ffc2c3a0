// The Intel HEX reader's rules, from tables: line shapes, fields, record types, the
// address range and the whole-buffer replacement on success and failure.
#include "image/image_files.h"

#include <cstdio>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace haldrix {
namespace {

using Bytes = std::vector<std::uint8_t>;

// A record line with a correct checksum (no line ending).
std::string Record(unsigned type, unsigned offset, const Bytes& data) {
    char field[16];
    // The checksum covers count, both offset bytes, type and data, so offset 0x1234 goes in as
    // 0x12 and 0x34. The loop below adds the data bytes.
    unsigned sum = static_cast<unsigned>(data.size()) + (offset >> 8) + (offset & 0xFF) + type;
    std::snprintf(field, sizeof field, ":%02X%04X%02X", static_cast<unsigned>(data.size()), offset, type);
    std::string line = field;
    for (auto b : data) {
        std::snprintf(field, sizeof field, "%02X", b);
        line += field;
        sum += b;
    }
    // The outer modulo matters when sum is a multiple of 256: without it "%02X" would print 256 as
    // "100" and the line would be one character too long. An empty data record at offset 0 has sum
    // 0 and checksum "00".
    std::snprintf(field, sizeof field, "%02X", (256 - sum % 256) % 256);
    return line + field;
}

// The bytes count up from first and wrap from 0xFF to 0, so a byte stored one place off shows by
// its value.
Bytes Count(unsigned n, std::uint8_t first = 0) {
    Bytes data(n);
    for (unsigned i = 0; i < n; ++i) {
        data[i] = static_cast<std::uint8_t>(first + i);
    }
    return data;
}

// It has no line ending, so a case can put CR, LF, CR LF or nothing after it. The test also
// searches a case's text for this string to tell whether an end record is there.
const std::string kEof = ":00000001FF";
// The data adds up to 376 and the count 16 makes it 392, which is 136 modulo 256, so the checksum
// is 120, "78". The line has 2 * 16 + 11 = 43 characters; some cases cut it by position.
const std::string kData16 = Record(0, 0x0000, Count(16, 0x10)); // 10 11 .. 1F at offset 0

// Data records dropped for lying outside the buffer: their bytes and the lowest address.
struct Dropped {
    std::uint64_t bytes = 0;
    std::uint64_t lowest = 0;
};

// The message of a bad line read from text: "Checksum error! — line 7".
std::string Bad(std::string_view message, unsigned line) {
    return std::string(message) + " \u2014 line " + std::to_string(line);
}

// The message of a line with a character that is not a hex digit at column.
std::string NotHex(unsigned line, unsigned column) {
    return Bad(kNotHexDigit, line) + ", column " + std::to_string(column);
}

// The message of a text that stores no byte.
std::string NoData(std::optional<std::uint64_t> lowest = std::nullopt) {
    return NoDataMessage({}, lowest, DataKind::HexRecords);
}

// One row of the table. An empty or filled failure decides which half of the test runs. The keys
// of expected are start addresses, each with the bytes from there on.
struct HexCase {
    const char* name;
    std::string text;
    std::string failure;                       // empty: the read succeeds
    std::map<std::uint32_t, Bytes> expected{}; // on success; every other byte is 0xFF
    Dropped dropped{};                         // on success
    std::vector<std::string> warnings{};       // on success, but for the missing end record
};

// GoogleTest finds this overload by the argument's type and prints the case's name instead of its
// raw bytes.
void PrintTo(const HexCase& c, std::ostream* os) {
    *os << c.name;
}

const std::vector<HexCase> kCases = {
    // Skipped lines and end of text.
    // A text that stores no byte fails, whatever else it holds.
    {"EmptyText", "", NoData()},
    {"CommentsAndEmptyLinesOnly", "; header\r\n\r\n;\n\r;x", NoData()},
    {"OnlyEndRecord", kEof + "\r\n", NoData()},
    {"NoFinalLineEnd", kData16, {}, {{0, Count(16, 0x10)}}},
    {"MixedLineEndings",
     Record(0, 0, {1}) + "\r" + Record(0, 1, {2}) + "\n" + Record(0, 2, {3}) + "\r\n\r\r\n" +
         Record(0, 3, {4}) + "\n\n",
     {},
     {{0, {1, 2, 3, 4}}}},
    {"NulEndsTheText", kData16 + "\r\n" + std::string(1, '\0') + "garbage\r\n", {}, {{0, Count(16, 0x10)}}},
    {"NulInsideRecordCutsIt", kData16.substr(0, 20) + std::string(1, '\0') + kData16.substr(20),
     Bad(kLineTooShort, 1)},
    {"ByteOrderMarkBeforeFirstRecord", "\xEF\xBB\xBF" + kData16, Bad(kLineMustBeginWithColon, 1)},
    // The DOS end of file: a line of Ctrl-Z with only empty lines or more Ctrl-Z after it.
    {"CtrlZAfterLastLine", kData16 + "\r\n" + kEof + "\r\n\x1A", {}, {{0, Count(16, 0x10)}}},
    {"CtrlZLinesAndLineEnds", kData16 + "\n\x1A\x1A\r\n\r\n\x1A", {}, {{0, Count(16, 0x10)}}},
    {"RecordAfterCtrlZ", kData16 + "\r\n\x1A\r\n" + kData16, Bad(kLineMustBeginWithColon, 2)},
    {"CommentAfterCtrlZ", kData16 + "\r\n\x1A\r\n;", Bad(kLineMustBeginWithColon, 2)},
    {"CtrlZThenText", kData16 + "\r\n\x1Ax", Bad(kLineMustBeginWithColon, 2)},
    {"CtrlZAfterRecordOnItsLine", kData16 + "\x1A", Bad(kLineTooLong, 1)},
    // Line shape and the length rule; lines count from 1 whatever ends them.
    {"LeadingBlank", " " + kData16, Bad(kLineMustBeginWithColon, 1)},
    {"TrailingBlank", kData16 + " \r\n", Bad(kLineTooLong, 1)},
    {"BlankOnlyLine", kData16 + "\r\n   \r\n", Bad(kLineMustBeginWithColon, 2)},
    {"ColonAndFourDigits", ":0000", Bad(kLineMustBeginWithColon, 1)},
    {"TenCharacters", ":00000001F", Bad(kLineMustBeginWithColon, 1)},
    {"CountSaysMoreThanLine", kData16.substr(0, kData16.size() - 4) + kData16.substr(kData16.size() - 2),
     Bad(kLineTooShort, 1)},
    {"LineLongerThanCount", Record(0, 0, {1, 2}) + "00", Bad(kLineTooLong, 1)},
    {"LineEndInsideRecord", kData16.substr(0, 15) + "\r\n" + kData16.substr(15), Bad(kLineTooShort, 1)},
    {"LineNumberCountsEveryLineEnd",
     "; comment\r\n\r\n" + kData16 + "\r" + kData16 + "\n\n\r\r\n" + kData16 + "0", Bad(kLineTooLong, 8)},
    // Checksums.
    {"ChecksumError", ":10000000101112131415161718191A1B1C1D1E1F00", Bad(kChecksumError, 1)},
    {"ChecksumErrorOnLastLineOfLongFile",
     [] {
         std::string text;
         for (unsigned k = 0; k < 2000; ++k) {
             text += Record(0, 16 * k, Count(16, static_cast<std::uint8_t>(k))) + "\r\n";
         }
         return text + ":0100000000FE\r\n";
     }(),
     Bad(kChecksumError, 2001)},
    {"LowercaseDigits", ":02001000abcd76", {}, {{0x10, {0xAB, 0xCD}}}},
    // A character that is not a hex digit fails its line in every field, named by its
    // column, even where reading it as 0 would pass the checksum.
    {"NonHexDataByte", ":03000000ZZ0102FA", NotHex(1, 10)},
    {"NonHexCount", ":ZZ00000000", NotHex(1, 2)},
    {"NonHexSecondDigitOfCount", kData16 + "\r\n:0Z00000000", NotHex(2, 3)},
    {"NonHexType", ":020004ZZ1234B4", NotHex(1, 8)},
    {"NonHexOffset", ":0212G400556631", NotHex(1, 6)},
    {"LetterOInOffsetThatWouldPassAsZero", ":10001O0000112233445566778899AABBCCDDEEFFE8", NotHex(1, 7)},
    {"NonHexChecksum", ":0200000010EEG0", NotHex(1, 14)},
    {"NonHexChecksumBothDigits", ":0100000001ZZ", NotHex(1, 12)},
    {"BlankInsideData", Record(0, 0, Count(32)).replace(50, 1, " "), NotHex(1, 51)},
    {"NonHexLateInLongRecord", Record(0, 0, Count(40)).replace(80, 1, "g"), NotHex(1, 81)},
    // Record types.
    {"DataAfterEndRecord",
     kEof + "\r\n" + kData16 + "\n" + kEof,
     {},
     {{0, Count(16, 0x10)}},
     {},
     {"2 records follow the end-of-file record and were applied (the first on line 2)"}},
    {"ExtendedLinearAddress", ":020000040003F7\r\n" + kData16, {}, {{0x30000, Count(16, 0x10)}}},
    {"LinearAddressPastBufferStoresNothing", ":020000040004F6\r\n" + kData16, NoData(0x40000)},
    {"LinearAddressAppliesUntilNext",
     ":020000040001F9\r\n" + Record(0, 5, {7}) + "\r\n:020000040000FA\r\n" + Record(0, 5, {8}),
     {},
     {{0x10005, {7}}, {5, {8}}}},
    {"LinearAddressTakesGroupsWhateverTheCount",
     Record(4, 0x1234, {0x00, 0x02, 0x77}) + "\r\n" + kData16,
     {},
     {{0x20000, Count(16, 0x10)}},
     {},
     {"The address record on line 1 (type 04) has 3 data bytes, not 2: its address was read from line "
      "positions 10 to 13"}},
    {"LinearAddressWithOneByteTakesChecksumAsLowGroup", ":0100000403F8\r\n" + kData16, NoData(0x3F80000)},
    // Extended segment address: the base is the value times 16; the last 02 or 04 record counts.
    {"SegmentAddressSetsBase", ":020000021000EC\r\n" + Record(0, 0x20, {9}), {}, {{0x10020, {9}}}},
    {"SegmentAddressAfterLinearReplacesIt",
     ":020000040003F7\r\n:020000021000EC\r\n" + Record(0, 0x20, {9}),
     {},
     {{0x10020, {9}}}},
    {"LinearAddressAfterSegmentReplacesIt",
     ":020000021000EC\r\n:020000040002F8\r\n" + Record(0, 0x20, {9}),
     {},
     {{0x20020, {9}}}},
    {"SegmentZeroedBeforeLinear",
     Record(2, 0, {0xF0, 0x00}) + "\r\n" + Record(0, 0, {1}) + "\r\n" + Record(2, 0, {0, 0}) + "\r\n" +
         Record(4, 0, {0, 3}) + "\r\n" + Record(0, 0, {2}),
     {},
     {{0x30000, {2}}},
     {1, 0xF0000},
     {"1 byte outside the 256 KiB program memory was ignored (lowest address 0xF0000)"}},
    {"SegmentAddressTakesGroupsWhateverTheCount",
     Record(2, 0x1234, {0x12, 0x34, 0x77}) + "\r\n" + Record(0, 0, {5}) + "\r\n" + Record(2, 0, {0x12, 0x34, 1}) +
         "\r\n" + Record(4, 0, {0, 0, 0, 0}),
     {},
     {{0x12340, {5}}},
     {},
     {"The address record on line 1 (type 02) has 3 data bytes, not 2: its address was read from line "
      "positions 10 to 13; 2 more such records"}},
    {"SegmentRecordDoesNotWrapAtSegmentEnd",
     Record(2, 0, {0x10, 0x00}) + "\r\n" + Record(0, 0xFFF8, Count(16, 1)),
     {},
     {{0x1FFF8, Count(16, 1)}}},
    {"SegmentAddressPastBufferStoresNothing", Record(2, 0, {0x40, 0x00}) + "\r\n" + kData16, NoData(0x40000)},
    {"StartAndUnassignedTypesIgnored",
     Record(3, 0, {1, 2, 3, 4}) + "\n" + Record(5, 0, {1, 2, 3, 4}) + "\n" + Record(0xFF, 0, {}) + "\n" +
         kData16 + "\n" + Record(6, 0, {1}),
     {},
     {{0, Count(16, 0x10)}},
     {},
     {"2 records of unknown type were ignored (the first on line 3, type FF)"}},
    // A later record overwrites an earlier one's bytes, and other data there is told: the
    // bytes that differ, the first of them and the line that gave it.
    {"LaterRecordsOverwrite",
     kData16 + "\n" + Record(0, 3, {0x13, 0xAA, 0xBB}),
     {},
     {{0,
       [] {
           Bytes b = Count(16, 0x10);
           b[4] = 0xAA;
           b[5] = 0xBB;
           return b;
       }()}},
     {},
     {"line 2 gives other data for 2 bytes at 0x00004 given on line 1"}},
    {"OverlapWithTheSameDataIsQuiet", kData16 + "\n" + kData16 + "\n" + Record(0, 8, {0x18}), {}, {{0, Count(16, 0x10)}}},
    {"OverlapsCounted",
     kData16 + "\n" + Record(0, 2, {1}) + "\n" + Record(0, 0, Count(4, 0x20)) + "\n" + Record(0, 15, {1, 2}),
     {},
     {{0, [] {
           Bytes b = Count(16, 0x10);
           b[0] = 0x20, b[1] = 0x21, b[2] = 0x22, b[3] = 0x23, b[15] = 1;
           b.push_back(2);
           return b;
       }()}},
     {},
     {"line 2 gives other data for 1 byte at 0x00002 given on line 1; 2 more such records"}},
    // Records outside the buffer are dropped whole; only bytes past its end count as outside.
    {"CrossingEndOfBufferDropped",
     ":020000040003F7\r\n" + Record(0, 0xFFF7, Count(16)) + "\r\n" + Record(0, 0xFFF0, {1}),
     {},
     {{0x3FFF0, {1}}},
     {7, 0x40000},
     {"The record on line 2 at 0x3FFF7 crosses the end of the 256 KiB program memory (7 of its 16 bytes "
      "lie outside) and was ignored whole",
      "7 bytes outside the 256 KiB program memory were ignored (lowest address 0x40000)"}},
    {"CrossingRecordsCounted",
     ":020000040003F7\r\n" + Record(0, 0xFFFF, {1, 2}) + "\r\n" + Record(0, 0xFFFE, Count(4)) + "\r\n" +
         Record(0, 0, {1}),
     {},
     {{0x30000, {1}}},
     {3, 0x40000},
     {"The record on line 2 at 0x3FFFF crosses the end of the 256 KiB program memory (1 of its 2 bytes "
      "lies outside) and was ignored whole; 1 more such record",
      "3 bytes outside the 256 KiB program memory were ignored (lowest address 0x40000)"}},
    {"OnlyACrossingRecordStoresNothing", ":020000040003F7\r\n" + Record(0, 0xFFF8, Count(16)),
     NoData(0x3FFF8) +
         ": the record on line 2 at 0x3FFF8 crosses the end of the 256 KiB program memory (8 of its 16 bytes "
         "lie outside) and was ignored whole"},
    {"DroppedBytesAddUpAndKeepLowest",
     ":020000040005F5\r\n" + Record(0, 0x10, Count(3)) + "\r\n:020000040004F6\r\n" +
         Record(0, 0x20, Count(5)) + "\r\n:020000040000FA\r\n" + kData16,
     {},
     {{0, Count(16, 0x10)}},
     {8, 0x40020},
     {"8 bytes outside the 256 KiB program memory were ignored (lowest address 0x40020)"}},
    {"LastBytesOfBufferStored",
     ":020000040003F7\r\n" + Record(0, 0xFFF0, Count(16, 1)),
     {},
     {{0x3FFF0, Count(16, 1)}}},
    {"Crossing4GiBDropped",
     ":02000004FFFFFC\r\n" + Record(0, 0xFFF0, Count(32)) + "\r\n:020000040000FA\r\n" + kData16,
     {},
     {{0, Count(16, 0x10)}},
     {32, 0xFFFFFFF0},
     {"32 bytes outside the 256 KiB program memory were ignored (lowest address 0xFFFFFFF0)"}},
    {"EmptyDataRecord", Record(0, 0, {}), NoData()},
    {"LongestRecord", Record(0, 0x100, Count(255)), {}, {{0x100, Count(255)}}},
};

class HexReaderTest : public ::testing::TestWithParam<HexCase> {};

TEST_P(HexReaderTest, ReadsOrLeavesBufferUnchanged) {
    const auto owned = std::make_unique<CodeImage>(); // 256 KiB, off the stack
    CodeImage& code = *owned;
    const HexCase& c = GetParam();
    for (std::uint32_t i = 0; i < CodeBufferSize; ++i) {
        code[i] = static_cast<std::uint8_t>(i * 7 + 3);
    }
    const CodeImage before = code;

    const ReadResult result = ReadHexText(c.text, true, code);

    if (!c.failure.empty()) {
        EXPECT_EQ(result.status,
                  c.failure.starts_with("No data") ? ReadStatus::NoData : ReadStatus::BadFormat);
        EXPECT_EQ(result.message, c.failure);
        EXPECT_TRUE(code == before) << "a failed read changed the buffer";
        return;
    }
    ASSERT_TRUE(result.ok()) << result.message;
    EXPECT_TRUE(result.message.empty());
    EXPECT_EQ(result.droppedBytes, c.dropped.bytes);
    if (c.dropped.bytes != 0) {
        EXPECT_EQ(result.lowestDroppedAddress, c.dropped.lowest);
    }
    EXPECT_EQ(result.notes.endRecordMissing, c.text.find(kEof) == std::string::npos);
    std::vector<std::string> warnings = ReadWarnings(result);
    std::erase(warnings, "No end-of-file record: the file may be cut short");
    EXPECT_EQ(warnings, c.warnings);
    CodeImage expected;
    expected.fill(0xFF);
    for (const auto& [address, bytes] : c.expected) {
        std::copy(bytes.begin(), bytes.end(), expected.begin() + address);
    }
    for (std::uint32_t i = 0; i < CodeBufferSize; ++i) {
        ASSERT_EQ(code[i], expected[i]) << "at address " << i;
    }
}

// GoogleTest builds each test's name from the row's name, so these must be unique and hold only
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Cases, HexReaderTest, ::testing::ValuesIn(kCases),
                         [](const auto& param) { return std::string(param.param.name); });

TEST(HexReader, ClearFirstFalseMergesOverBuffer) {
    const auto owned = std::make_unique<CodeImage>(); // 256 KiB, off the stack
    CodeImage& code = *owned;
    code.fill(0x5A);
    ASSERT_TRUE(ReadHexText(Record(0, 2, {1, 2}), false, code).ok());
    EXPECT_EQ(code[1], 0x5A);
    EXPECT_EQ(code[2], 1);
    EXPECT_EQ(code[3], 2);
    EXPECT_EQ(code[4], 0x5A);
}

} // namespace
} // namespace haldrix
