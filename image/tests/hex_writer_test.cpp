// The HEX writer's exact layout, and write-then-read round trips of HEX and BIN files.
#include "image/image_files.h"
#include "testsupport/scratch_folder.h"

#include <gtest/gtest.h>
#include <memory>
#include <random>
#include <vector>

namespace haldrix {
namespace {

// The split is on the CR LF pair only, so a lone CR or LF stays inside its line and shows up in
// whatever is compared with it. After the loop, start equals the text's size only if nothing
// follows the last pair; empty text gives no lines. The check is an EXPECT because an ASSERT can
// only be used in a function that returns void.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2) {
        lines.push_back(text.substr(start, end - start));
    }
    EXPECT_EQ(start, text.size()) << "text after the last CR LF";
    return lines;
}

TEST(HexWriter, ZeroBufferLayout) {
    CodeImage image{};
    const std::string text = FormatHexText(image);
    // 16384 data records of 45 characters with their CR LF, four address lines of 17 and an end
    // record of 13: 737280 + 68 + 13 = 737361.
    ASSERT_EQ(text.size(), 737361U);
    EXPECT_EQ(text.find('\n'), text.find('\r') + 1);
    const auto lines = Lines(text);
    ASSERT_EQ(lines.size(), 16389U);
    const std::string zeros(32, '0');
    EXPECT_EQ(lines[1], ":10000000" + zeros + "F0");
    EXPECT_EQ(lines[2], ":10001000" + zeros + "E0");
    EXPECT_EQ(lines[4096], ":10FFF000" + zeros + "01");
    // The extended linear address lines sit before 0x00000, 0x10000, 0x20000, 0x30000 only.
    const std::vector<std::pair<std::size_t, std::string>> addressLines = {{0, ":020000040000FA"},
                                                                           {4097, ":020000040001F9"},
                                                                           {8194, ":020000040002F8"},
                                                                           {12291, ":020000040003F7"}};
    std::size_t found = 0;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        // The record type is at characters 7 and 8, after the colon, two digits of length and four
        // of address. Each 64 KiB takes 1 + 4096 lines, hence the steps of 4097 in the table.
        if (lines[i].compare(7, 2, "04") == 0) {
            ASSERT_LT(found, addressLines.size());
            EXPECT_EQ(i, addressLines[found].first);
            EXPECT_EQ(lines[i], addressLines[found].second);
            ++found;
        }
    }
    // The loop checks only the address lines it meets, so a missing one shows up here.
    EXPECT_EQ(found, 4U);
    EXPECT_EQ(lines.back(), ":00000001FF");
}

TEST(HexWriter, ErasedBufferKeepsEveryRecord) {
    CodeImage image;
    image.fill(0xFF);
    const auto lines = Lines(FormatHexText(image));
    ASSERT_EQ(lines.size(), 16389U);
    // Sixteen times 0xFF plus the length 0x10 is 0x1000, whose low byte is 0, so the checksum is
    // 00 as well.
    EXPECT_EQ(lines[1], ":10000000" + std::string(32, 'F') + "00");
    EXPECT_EQ(lines[12292], ":10000000" + std::string(32, 'F') + "00");
}

TEST(HexWriter, RandomBufferIsUppercaseAndChecksummed) {
    const auto owned = std::make_unique<CodeImage>(); // 256 KiB, off the stack
    CodeImage& code = *owned;
    Randomise(code);
    const std::string text = FormatHexText(code);
    EXPECT_EQ(text.find_first_not_of("0123456789ABCDEF:\r\n"), std::string::npos);
    for (const auto& line : Lines(text)) {
        unsigned sum = 0;
        // Starting at 1 skips the colon. The checksum's own digits are summed too, which brings a
        // correct record to 0 modulo 256.
        for (std::size_t i = 1; i < line.size(); i += 2) {
            sum += static_cast<unsigned>(std::stoul(line.substr(i, 2), nullptr, 16));
        }
        ASSERT_EQ(sum % 256, 0U) << line;
    }
}

struct RoundTrip {
    const char* name;
    const char* fileName;
    Status (*write)(const std::string&, const CodeImage&);
    ReadResult (*read)(const std::string&, bool, CodeImage&);
    std::size_t size;
};

class RoundTripTest : public ::testing::TestWithParam<RoundTrip> {};

TEST_P(RoundTripTest, RandomBuffersComeBackByteForByte) {
    const auto owned = std::make_unique<CodeImage>(); // 256 KiB, off the stack
    CodeImage& code = *owned;
    const RoundTrip& c = GetParam();
    testing::ScratchFolder folder;
    const std::string path = folder / c.fileName;
    // Seeded once, outside the loop: the three rounds differ from each other, yet every run
    // repeats the same bytes.
    std::mt19937 random(12345);
    for (int round = 0; round < 3; ++round) {
        for (auto& byte : code) {
            byte = static_cast<std::uint8_t>(random());
        }
        const CodeImage written = code;
        const Status wrote = c.write(path, code);
        ASSERT_TRUE(wrote.ok()) << wrote.error().message;
        EXPECT_EQ(std::filesystem::file_size(path), c.size);
        EXPECT_TRUE(code == written) << "a writer changed the buffer";
        // Cleared so that a reader that stores nothing cannot pass on the bytes still there from
        // the write.
        code.fill(0);
        const ReadResult read = c.read(path, true, code);
        ASSERT_TRUE(read.ok()) << read.message;
        ASSERT_TRUE(code == written);
    }
    EXPECT_EQ(folder.EntryCount(), 1U) << "a temporary file was left behind";
}

INSTANTIATE_TEST_SUITE_P(
    Formats, RoundTripTest,
    ::testing::Values(RoundTrip{"Hex", "image.hex", WriteHexFile, ReadHexFile, kHexFileSize},
                      RoundTrip{"Bin", "image.bin", WriteBinFile, ReadBinFile, CodeBufferSize}),
    [](const auto& param) { return std::string(param.param.name); });

TEST(HexWriter, WrittenFileEqualsFormattedText) {
    const auto owned = std::make_unique<CodeImage>(); // 256 KiB, off the stack
    CodeImage& code = *owned;
    Randomise(code);
    testing::ScratchFolder folder;
    ASSERT_TRUE(WriteHexFile(folder / "a.hex", code).ok());
    EXPECT_EQ(testing::ReadFileBytes(folder / "a.hex"), FormatHexText(code));
}

} // namespace
} // namespace haldrix
