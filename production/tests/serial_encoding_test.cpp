// Serial encodings and list files: the words taken and refused, the bytes each encoding puts
// into the image, and the shape of a list (blocks, duplicates in any spelling, the lines
// named in refusals).
#include "production/serial_encoding.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <random>

namespace haldrix::production {
namespace {

using Bytes = std::vector<std::uint8_t>;
using Strings = std::vector<std::string>;

// One text for ParseEncoding. When taken is true, EncodingText must give the same text back;
// errorHas is read for refused rows alone.
struct EncodingRow {
    const char* name;
    const char* text;
    bool taken;
    const char* errorHas; // when refused
};

// GoogleTest finds this by the row's type and prints the name in failures instead of the struct's
// raw bytes.
void PrintTo(const EncodingRow& row, std::ostream* out) {
    *out << row.name;
}

class Encodings : public ::testing::TestWithParam<EncodingRow> {};

TEST_P(Encodings, ParseAndSpellBack) {
    const EncodingRow& row = GetParam();
    const auto encoding = ParseEncoding(row.text);
    // ASSERT, because the lines below read either the value or the error, and reading the one that
    // is not there must not happen. The message shows whichever side came back.
    ASSERT_EQ(encoding.ok(), row.taken)
        << (encoding.ok() ? EncodingText(*encoding) : encoding.error().message);
    if (encoding.ok()) {
        EXPECT_EQ(EncodingText(*encoding), row.text);
    } else {
        EXPECT_NE(encoding.error().message.find(row.errorHas), std::string::npos) << encoding.error().message;
    }
}

// The widths 1 and 64 are the ends of the range, 0 and 65 the first ones outside it. The words are
// matched with their case, and a width is decimal digits, so 0x8 is refused although it would be
// 8.
INSTANTIATE_TEST_SUITE_P(Rows, Encodings,
                         ::testing::Values(EncodingRow{"LittleEndian", "u32le", true, ""},
                                           EncodingRow{"BigEndian", "u32be", true, ""},
                                           EncodingRow{"Mac", "mac48", true, ""},
                                           EncodingRow{"AsciiOne", "ascii:1", true, ""},
                                           EncodingRow{"AsciiMost", "ascii:64", true, ""},
                                           EncodingRow{"AsciiZero", "ascii:0", false, "N from 1 to 64"},
                                           EncodingRow{"AsciiTooWide", "ascii:65", false, "N from 1 to 64"},
                                           EncodingRow{"AsciiHex", "ascii:0x8", false, "decimal"},
                                           EncodingRow{"AsciiNoWidth", "ascii:", false, "N from 1"},
                                           EncodingRow{"UpperCase", "U32LE", false, "u32le, u32be"},
                                           EncodingRow{"Other", "u16le", false, "u32le, u32be"}),
                         [](const auto& row) { return std::string(row.param.name); });

// One value in one encoding. bytes decides whether it must be taken; kept is compared just for
// taken values.
struct ValueRow {
    const char* name;
    const char* encoding;
    const char* value;
    std::optional<Bytes> bytes; // nothing: refused
    const char* kept;           // the value as kept
};

void PrintTo(const ValueRow& row, std::ostream* out) {
    *out << row.name;
}

class Values : public ::testing::TestWithParam<ValueRow> {};

TEST_P(Values, Encode) {
    const ValueRow& row = GetParam();
    // Dereferenced without a check: the rows below use encodings that parse, so that a refusal
    // here can come from the value alone.
    const SerialEncoding encoding = *ParseEncoding(row.encoding);
    const auto bytes = EncodeValue(encoding, row.value);
    ASSERT_EQ(bytes.ok(), row.bytes.has_value()) << (bytes.ok() ? "" : bytes.error().message);
    if (bytes.ok()) {
        EXPECT_EQ(*bytes, *row.bytes);
        // The bytes fill the encoding's whole width, also for a shorter text: SN-17 in ascii:6
        // gives six bytes, the last one zero.
        EXPECT_EQ(bytes->size(), encoding.width);
        // The kept form is one spelling per value: numbers in decimal (0x11223344 becomes
        // 287454020), MAC addresses in upper case. Duplicates and the list's hash can rest on it.
        EXPECT_EQ(*KeptValue(encoding, row.value), row.kept);
    }
}

// 4294967296 is one more than 32 bits hold. MacOneDigitByte has the 17 characters of a proper
// address but its colons are in the wrong places, so a check of the length alone would let it
// through. In text a space may stand inside but not in front, and a tab, a byte above the ASCII
// range or an empty value is refused.
INSTANTIATE_TEST_SUITE_P(
    Rows, Values,
    ::testing::Values(
        ValueRow{"LittleEndian", "u32le", "0x11223344", Bytes{0x44, 0x33, 0x22, 0x11}, "287454020"},
        ValueRow{"BigEndian", "u32be", "0x11223344", Bytes{0x11, 0x22, 0x33, 0x44}, "287454020"},
        ValueRow{"NumberOver32Bits", "u32le", "4294967296", std::nullopt, ""},
        ValueRow{"MacFirstByteFirst", "mac48", "00:1b:C5:00:0f:ff", Bytes{0x00, 0x1B, 0xC5, 0x00, 0x0F, 0xFF},
                 "00:1B:C5:00:0F:FF"},
        ValueRow{"MacWithDashes", "mac48", "00-1B-C5-00-0F-FF", std::nullopt, ""},
        ValueRow{"MacShort", "mac48", "00:1B:C5:00:0F", std::nullopt, ""},
        ValueRow{"MacOneDigitByte", "mac48", "0:1B:C5:00:0F:FFF", std::nullopt, ""},
        ValueRow{"AsciiPaddedWithZeros", "ascii:6", "SN-17", Bytes{'S', 'N', '-', '1', '7', 0}, "SN-17"},
        ValueRow{"AsciiFull", "ascii:3", "A~ B", std::nullopt, ""},
        ValueRow{"AsciiExact", "ascii:4", "A~ B", Bytes{'A', '~', ' ', 'B'}, "A~ B"},
        ValueRow{"AsciiTab", "ascii:8", "A\tB", std::nullopt, ""},
        ValueRow{"AsciiHighByte", "ascii:8", "caf\xc3\xa9", std::nullopt, ""},
        ValueRow{"AsciiLeadingSpace", "ascii:8", " A", std::nullopt, ""},
        ValueRow{"AsciiEmpty", "ascii:8", "", std::nullopt, ""}),
    [](const auto& row) { return std::string(row.param.name); });

// A counter in ascii is filled on the left with the digit 0 up to the full width, unlike a text
// value, which is filled on the right with zero bytes: 1000 in ascii:6 is 001000.
TEST(Counters, EachEncodingOfANumber) {
    EXPECT_EQ(*EncodeNumber(*ParseEncoding("u32le"), 1000), (Bytes{0xE8, 0x03, 0x00, 0x00}));
    EXPECT_EQ(*EncodeNumber(*ParseEncoding("u32be"), 1000), (Bytes{0x00, 0x00, 0x03, 0xE8}));
    EXPECT_EQ(*EncodeNumber(*ParseEncoding("ascii:6"), 1000), (Bytes{'0', '0', '1', '0', '0', '0'}));
    // Four digits do not fit three: the number is refused, not cut short.
    EXPECT_FALSE(EncodeNumber(*ParseEncoding("ascii:3"), 1000).ok());
    EXPECT_FALSE(EncodeNumber(*ParseEncoding("mac48"), 1000).ok());
    // A plan is refused before its first unit when its LAST does not fit.
    EXPECT_TRUE(CheckCounterEncoding(*ParseEncoding("ascii:4"), 9999).ok());
    // 9999 is the largest number of four digits; 10000 is the first that ascii:4 cannot hold.
    // Checking LAST is enough, since no serial of the plan is above it.
    const Status wide = CheckCounterEncoding(*ParseEncoding("ascii:4"), 10000);
    ASSERT_FALSE(wide.ok());
    EXPECT_NE(wide.error().message.find("LAST 10000 has more digits than ascii:4"), std::string::npos);
    EXPECT_FALSE(CheckCounterEncoding(*ParseEncoding("mac48"), 1).ok());
}

TEST(Places, TheBytesMustFitOverErasedBytes) {
    auto image = std::make_unique<CodeImage>();
    image->fill(ErasedByte);
    const SerialEncoding mac = *ParseEncoding("mac48");
    // The image is 0x40000 bytes, so end - 6 is 0x3FFFA, the highest address where the six bytes
    // still fit, and end - 5 is the first one refused.
    const auto end = static_cast<std::uint32_t>(image->size());
    EXPECT_TRUE(CheckSerialBytesPlace(end - 6, mac, *image, false, "--serial-list").ok());
    EXPECT_TRUE(CheckSerialBytesPlace(0x101, mac, *image, false, "--serial-list").ok()) << "any byte";
    const Status outside = CheckSerialBytesPlace(end - 5, mac, *image, false, "--serial-list");
    ASSERT_FALSE(outside.ok());
    // The whole message is compared, because its range depends on the encoding: a width of 6 ends
    // it at 0x3FFFA.
    EXPECT_EQ(outside.error().message,
              "--serial-list: ADDR 0x3FFFB lies outside the image for mac48 (0x0 to 0x3FFFA)");
    // 0x102 leaves 2 when divided by 4. The rule holds for the 32-bit encodings; a MAC address was
    // taken at the odd 0x101 above.
    EXPECT_FALSE(CheckSerialBytesPlace(0x102, *ParseEncoding("u32be"), *image, false, "--serial").ok())
        << "a number at a multiple of 4";
    (*image)[0x105] = 0x00;
    // 0x105 is the last of the six bytes from 0x100, so a check that stops one byte early would
    // miss it. At 0x106, just past it, the place is free again.
    const Status data = CheckSerialBytesPlace(0x100, mac, *image, false, "--serial-list");
    ASSERT_FALSE(data.ok());
    EXPECT_NE(data.error().message.find("holds data at 0x105"), std::string::npos) << data.error().message;
    EXPECT_TRUE(CheckSerialBytesPlace(0x100, mac, *image, true, "--serial-list").ok());
    EXPECT_TRUE(CheckSerialBytesPlace(0x106, mac, *image, false, "--serial-list").ok());
    // Fills 0x106 to 0x10B. The bytes looked at below are the first, the last and the neighbour
    // behind, which must stay erased.
    StampBytes(*image, 0x106, *EncodeValue(mac, "00:1B:C5:00:00:2A"));
    EXPECT_EQ((*image)[0x106], 0x00);
    EXPECT_EQ((*image)[0x10B], 0x2A);
    EXPECT_EQ((*image)[0x10C], ErasedByte);
}

// The first colon alone divides the option, so a drive letter's colon stays part of the file name.
// Without a colon, without a file or with an address that is no number the option is refused. None
// of these files needs to exist, as the option is just split here.
TEST(ListOption, AddressAndFile) {
    const auto option = ParseSerialListOption("0x3FF00:macs.txt");
    ASSERT_TRUE(option.ok());
    EXPECT_EQ(option->address, 0x3FF00u);
    EXPECT_EQ(option->file, "macs.txt");
    EXPECT_EQ(ParseSerialListOption("0x3FF00:C:\\lists\\macs.txt")->file, "C:\\lists\\macs.txt");
    EXPECT_FALSE(ParseSerialListOption("macs.txt").ok());
    EXPECT_FALSE(ParseSerialListOption("0x3FF00:").ok());
    EXPECT_FALSE(ParseSerialListOption("zz:macs.txt").ok());
}

// A list's text, with the values expected in their kept spelling and in the order given, or a part
// of the refusal.
struct ListRow {
    const char* name;
    const char* encoding;
    std::string text;
    std::optional<Strings> values; // nothing: refused
    const char* errorHas;
};

void PrintTo(const ListRow& row, std::ostream* out) {
    *out << row.name;
}

class Lists : public ::testing::TestWithParam<ListRow> {};

TEST_P(Lists, Parse) {
    const ListRow& row = GetParam();
    // The text is given directly and no list.txt is made: the name serves for the refusals, which
    // put it before the line number.
    const auto values = ParseSerialList(row.text, *ParseEncoding(row.encoding), "list.txt");
    ASSERT_EQ(values.ok(), row.values.has_value()) << (values.ok() ? "" : values.error().message);
    if (values.ok()) {
        EXPECT_EQ(*values, *row.values);
    } else {
        EXPECT_NE(values.error().message.find(row.errorHas), std::string::npos) << values.error().message;
    }
}

// MacBlock carries from FE over FF into the next byte and so gives four values. The ends of a
// block may differ in spelling: 0x10-18 is 16, 17, 18. Duplicates are found by value, also inside
// a block: 0xF is 15, which lies in 10-20. In ascii a dash is plain text, so SN-1 is one value.
// BlockTooLarge spans 16777216 addresses, far over the limit of 100000. An escape byte is shown as
// 0x1B in the refusal, so it does not reach the terminal.
INSTANTIATE_TEST_SUITE_P(
    Rows, Lists,
    ::testing::Values(
        ListRow{"MacBlock", "mac48", "00:1B:C5:00:00:FE-00:1b:c5:00:01:01\n",
                Strings{"00:1B:C5:00:00:FE", "00:1B:C5:00:00:FF", "00:1B:C5:00:01:00", "00:1B:C5:00:01:01"},
                ""},
        ListRow{"ValuesAndBlocksInOrder", "u32be", "7\r\n0x10-18\n3", Strings{"7", "16", "17", "18", "3"},
                ""},
        ListRow{"OneValueBlock", "u32le", "5-5\n", Strings{"5"}, ""},
        ListRow{"AsciiKeepsDashes", "ascii:8", "SN-1\nSN-2\n", Strings{"SN-1", "SN-2"}, ""},
        ListRow{"SameValueOtherSpelling", "mac48", "00:1B:C5:00:00:0A\n00:1b:c5:00:00:0a\n", std::nullopt,
                "list.txt line 2: 00:1B:C5:00:00:0A is on line 1 already"},
        ListRow{"ValueInsideABlock", "u32le", "10-20\n0xF\n", std::nullopt,
                "line 2: 15 is on line 1 already"},
        ListRow{"EmptyLine", "u32le", "1\n\n2\n", std::nullopt, "list.txt line 2: empty"},
        ListRow{"NoValues", "u32le", "", std::nullopt, "holds no values"},
        ListRow{"BlockBackwards", "mac48", "00:1B:C5:00:00:0A-00:1B:C5:00:00:09", std::nullopt,
                "line 1: the block ends below its start"},
        ListRow{"BadValueShownSafely", "ascii:8", "ok\nA\x1b[2J\n", std::nullopt,
                "line 2: \"A0x1B[2J\" is not text of 1 to 8"},
        ListRow{"TooLong", "ascii:4", "ABCDE", std::nullopt, "line 1: \"ABCDE\" is not text of 1 to 4"},
        ListRow{"BlockTooLarge", "mac48", "00:1B:C5:00:00:00-00:1B:C5:FF:FF:FF", std::nullopt,
                "more than 100000 values"},
        ListRow{"BlockHalfMissing", "mac48", "00:1B:C5:00:00:00-", std::nullopt, "a block is FIRST-LAST"}),
    [](const auto& row) { return std::string(row.param.name); });

TEST(ListFiles, ReadAndIdentified) {
    const auto folder =
        std::filesystem::temp_directory_path() / ("serial_list_" + std::to_string(std::random_device()()));
    std::filesystem::create_directories(folder);
    const std::string path = (folder / "macs.txt").string();
    std::ofstream(path, std::ios::binary) << "00:1B:C5:00:00:00-00:1B:C5:00:00:04\n";
    const auto values = ReadSerialList(path, *ParseEncoding("mac48"));
    ASSERT_TRUE(values.ok()) << values.error().message;
    // The block counts both of its ends: 00 to 04 makes five.
    EXPECT_EQ(values->size(), 5u);
    // The identity is that of the values as kept, however the file spells them.
    std::ofstream(path, std::ios::binary) << "00:1b:c5:00:00:00\n00:1B:C5:00:00:01-00:1B:C5:00:00:04\r\n";
    // The same five values as one line in lower case and a block of four, now with mixed line
    // ends; the hash must not change.
    EXPECT_EQ(SerialListSha256(*ReadSerialList(path, *ParseEncoding("mac48"))), SerialListSha256(*values));
    // Order counts because the values go to the boards in the list's order: the same values in
    // another order are another list.
    EXPECT_NE(SerialListSha256({"1", "2"}), SerialListSha256({"2", "1"})) << "the order is the list's";
    const auto missing = ReadSerialList((folder / "none.txt").string(), *ParseEncoding("mac48"));
    ASSERT_FALSE(missing.ok());
    EXPECT_NE(missing.error().message.find("no such file"), std::string::npos);
    EXPECT_FALSE(ReadSerialList(folder.string(), *ParseEncoding("mac48")).ok()) << "a folder";
    std::filesystem::remove_all(folder);
}

} // namespace
} // namespace haldrix::production
