// The ELF reader from a table of files made by the tests' ELF writer: each good file's image
// holds exactly the bytes the test put in its segments, at their load addresses, and 0xFF
// elsewhere; each bad one is refused with its reason and leaves the buffer as it was.
#include "image/elf_reader.h"
#include "image/image_files.h"
#include "testsupport/elf_file.h"
#include "testsupport/scratch_folder.h"

#include <gtest/gtest.h>
#include <map>
#include <memory>

namespace haldrix {
namespace {

using testing::ElfSegmentSpec;
using testing::ElfSpec;
using testing::MakeElf;
using testing::Pattern;
using Bytes = std::vector<std::uint8_t>;

ElfSpec Segments(std::vector<ElfSegmentSpec> segments) {
    ElfSpec spec;
    spec.segments = std::move(segments);
    return spec;
}

ElfSpec With(ElfSpec spec, void (*change)(ElfSpec&)) {
    change(spec);
    return spec;
}

const ElfSpec kCodeAndData = Segments({
    {.loadAddress = 0, .bytes = Pattern(100, 0x10)},
    // Initialised data: runs in data memory, loaded after the code.
    {.loadAddress = 0x64, .bytes = Pattern(16, 0xA0), .runAddress = 0x800000},
    // Zeroed data: no bytes in the file.
    {.loadAddress = 0x74, .bytes = {}, .runAddress = 0x800010, .memorySize = 64},
});

struct ElfCase {
    const char* name;
    std::string file;
    std::string failure{};                     // empty: the read succeeds
    std::map<std::uint32_t, Bytes> expected{}; // on success; every other byte is 0xFF
    std::vector<std::string> warnings{};
    std::size_t segments = 0; // loadable segments listed on success
};

void PrintTo(const ElfCase& c, std::ostream* os) {
    *os << c.name;
}

const std::string kNotFt32 = "Not an FT32 program: ";

const std::vector<ElfCase> kCases = {
    {"CodeOnly",
     MakeElf(Segments({{.loadAddress = 0, .bytes = Pattern(300, 1)}})),
     {},
     {{0, Pattern(300, 1)}},
     {},
     1},
    {"CodeAndDataAtItsLoadAddress",
     MakeElf(kCodeAndData),
     {},
     {{0, Pattern(100, 0x10)}, {0x64, Pattern(16, 0xA0)}},
     {},
     3},
    {"SegmentsInAnyOrder",
     MakeElf(Segments({{.loadAddress = 0x1000, .bytes = {1, 2}}, {.loadAddress = 0x10, .bytes = {3}}})),
     {},
     {{0x10, {3}}, {0x1000, {1, 2}}},
     {},
     2},
    {"NotLoadableSegmentsIgnored",
     MakeElf(Segments({{.loadAddress = 0, .bytes = {9, 9}, .type = 4}, {.loadAddress = 2, .bytes = {1}}})),
     {},
     {{2, {1}}},
     {},
     1},
    {"SegmentAbove256KiB",
     MakeElf(Segments({{.loadAddress = 0, .bytes = {1}}, {.loadAddress = 0x40000, .bytes = Pattern(8, 0)}})),
     {},
     {{0, {1}}},
     {"8 bytes outside the 256 KiB program memory were ignored (lowest address 0x40000)"},
     2},
    {"SegmentCrossingTheEndKeepsItsInsideBytes",
     MakeElf(Segments({{.loadAddress = 0x3FFF8, .bytes = Pattern(16, 0x40)}})),
     {},
     {{0x3FFF8, Pattern(8, 0x40)}},
     {"8 bytes outside the 256 KiB program memory were ignored (lowest address 0x40000)"},
     1},
    {"NothingInside", MakeElf(Segments({{.loadAddress = 0x800000, .bytes = {1, 2}}})),
     "No data for the 256 KiB program memory in fw.elf (lowest address 0x00800000)"},
    {"NoLoadableSegments", MakeElf(Segments({})),
     "No data for the 256 KiB program memory in fw.elf (no loadable segments)"},
    {"OnlyZeroedData", MakeElf(Segments({{.loadAddress = 0, .bytes = {}, .memorySize = 16}})),
     "No data for the 256 KiB program memory in fw.elf (no loadable segments)"},
    {"OverlappingSegments",
     MakeElf(Segments({{.loadAddress = 0x10, .bytes = Pattern(32, 0)}, {.loadAddress = 0x20, .bytes = {1}}})),
     kNotFt32 + "segments 0 and 1 both load bytes at 0x00020"},
    {"TruncatedSegment",
     MakeElf(
         With(Segments({{.loadAddress = 0, .bytes = Pattern(64, 0)}}), [](ElfSpec& s) { s.cutTo = 100; })),
     "The ELF file is cut short: segment 0 ends at byte 148, the file has 100"},
    {"TruncatedProgramHeaders",
     MakeElf(With(Segments({{.loadAddress = 0, .bytes = {1}}}), [](ElfSpec& s) { s.cutTo = 60; })),
     "The ELF file is cut short: the program header table ends at byte 84, the file has 60"},
    {"TruncatedHeader", MakeElf(With(Segments({}), [](ElfSpec& s) { s.cutTo = 30; })),
     "The ELF file is cut short: the ELF header ends at byte 52, the file has 30"},
    {"Relocatable", MakeElf(With(kCodeAndData, [](ElfSpec& s) { s.type = 1; })),
     kNotFt32 + "a relocatable object, not a linked program: link it into an executable first"},
    {"SharedObject", MakeElf(With(kCodeAndData, [](ElfSpec& s) { s.type = 3; })),
     kNotFt32 + "a shared object, not a firmware executable"},
    {"SixtyFourBit", MakeElf(With(kCodeAndData, [](ElfSpec& s) { s.elfClass = 2; })),
     kNotFt32 + "a 64-bit ELF file; FT32 programs are 32-bit"},
    {"BigEndian", MakeElf(With(kCodeAndData, [](ElfSpec& s) { s.encoding = 2; })),
     kNotFt32 + "a big-endian ELF file; FT32 programs are little-endian"},
    {"Arm", MakeElf(With(kCodeAndData, [](ElfSpec& s) { s.machine = 40; })),
     kNotFt32 + "an ELF file for ARM, not FT32"},
    {"UnknownMachine", MakeElf(With(kCodeAndData, [](ElfSpec& s) { s.machine = 4242; })),
     kNotFt32 + "an ELF file for machine 4242, not FT32"},
    {"MoreFileBytesThanMemory",
     MakeElf(Segments({{.loadAddress = 0, .bytes = Pattern(32, 0), .memorySize = 16}})),
     kNotFt32 + "segment 0 has 32 bytes in the file but only 16 in memory"},
    {"NotElfAtAll", ":00000001FF\r\n", kNotFt32 + "not an ELF file"},
};

class ElfReaderTest : public ::testing::TestWithParam<ElfCase> {};

TEST_P(ElfReaderTest, StoresTheSegmentsOrRefuses) {
    const auto owned = std::make_unique<CodeImage>(); // 256 KiB, off the stack
    CodeImage& code = *owned;
    const ElfCase& c = GetParam();
    testing::ScratchFolder folder;
    const std::string path = folder / "fw.elf";
    testing::WriteFileBytes(path, c.file);
    code.fill(0x33);

    const ReadResult result = ReadFirmwareFile(path, ImageFormat::Elf, ElfByContent::Read, true, code);

    if (!c.failure.empty()) {
        EXPECT_FALSE(result.ok());
        EXPECT_EQ(result.message, c.failure);
        for (std::uint32_t i = 0; i < CodeBufferSize; ++i) {
            ASSERT_EQ(code[i], 0x33) << "at address " << i;
        }
        return;
    }
    ASSERT_TRUE(result.ok()) << result.message;
    EXPECT_EQ(ReadWarnings(result), c.warnings);
    EXPECT_EQ(result.segments.size(), c.segments);
    CodeImage expected;
    expected.fill(0xFF);
    for (const auto& [address, bytes] : c.expected) {
        std::copy(bytes.begin(), bytes.end(), expected.begin() + address);
    }
    for (std::uint32_t i = 0; i < CodeBufferSize; ++i) {
        ASSERT_EQ(code[i], expected[i]) << "at address " << i;
    }
    // The same from memory.
    CodeImage fromMemory;
    fromMemory.fill(0xFF);
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(c.file.data());
    ASSERT_TRUE(ApplyElfBytes(bytes, c.file.size(), fromMemory).ok());
    EXPECT_TRUE(fromMemory == expected);
}

INSTANTIATE_TEST_SUITE_P(Files, ElfReaderTest, ::testing::ValuesIn(kCases),
                         [](const auto& param) { return std::string(param.param.name); });

// The segments as File Information lists them.
TEST(ElfReader, ListsTheSegments) {
    CodeImage image;
    const std::string file = MakeElf(kCodeAndData);
    const ReadResult result =
        ApplyElfBytes(reinterpret_cast<const std::uint8_t*>(file.data()), file.size(), image);
    ASSERT_EQ(result.segments.size(), 3U);
    EXPECT_EQ(result.segments[1].loadAddress, 0x64U);
    EXPECT_EQ(result.segments[1].runAddress, 0x800000U);
    EXPECT_EQ(result.segments[1].fileSize, 16U);
    EXPECT_EQ(result.segments[2].memorySize, 64U);
}

// An ELF file by another name: the window reads it by its content, haldrix-cli refuses it;
// a file named .elf that is not one is never read raw.
TEST(ElfReader, ContentDecidesOrRefuses) {
    const auto owned = std::make_unique<CodeImage>(); // 256 KiB, off the stack
    CodeImage& code = *owned;
    testing::ScratchFolder folder;
    const std::string path = folder / "fw.bin";
    testing::WriteFileBytes(path, MakeElf(kCodeAndData));
    code.fill(0x33);
    ReadResult result = ReadFirmwareFile(path, ImageFormat::Bin, ElfByContent::Read, true, code);
    ASSERT_TRUE(result.ok()) << result.message;
    EXPECT_EQ(code[0], 0x10);
    EXPECT_EQ(code[0x64], 0xA0);
    EXPECT_EQ(code[0x74], 0xFF);

    code.fill(0x33);
    result = ReadFirmwareFile(path, ImageFormat::Hex, ElfByContent::Refuse, true, code);
    EXPECT_EQ(result.status, ReadStatus::ElfFile);
    EXPECT_EQ(result.message, "fw.bin is an ELF file");
    EXPECT_EQ(code[0], 0x33);

    EXPECT_EQ(ReaderFormatForPath("/x/FW.ELF"), ImageFormat::Elf);
    EXPECT_EQ(ReaderFormatForPath("/x/fw.elf.bin"), ImageFormat::Bin);
    EXPECT_EQ(ReaderFormatForPath("/x/fw.hex.elf"), ImageFormat::Hex);
}

} // namespace
} // namespace haldrix
