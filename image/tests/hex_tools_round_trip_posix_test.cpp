// HEX files as the tools that firmware developers use write them: random images made into
// HEX text at test time by GNU objcopy (extended segment address records below 1 MiB) and
// srec_cat (extended linear address records), with and without an address offset. Each
// must load as the source bytes placed at their address, byte for byte, the rest 0xFF,
// without a warning.
#include "image/image_files.h"
#include "testsupport/scratch_folder.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <memory>
#include <random>

namespace haldrix {
namespace {

struct ToolCase {
    const char* name;
    std::size_t size;      // bytes of the random source image
    std::uint32_t address; // where the tool places them
    const char* command;   // %1$s the source, %2$s the HEX file
    const char* mustHold;  // a record the tool must have written, or "" for none in particular
};

void PrintTo(const ToolCase& c, std::ostream* os) {
    *os << c.name;
}

constexpr const char* kObjcopy = "objcopy -I binary -O ihex '%1$s' '%2$s'";
constexpr const char* kObjcopyMoved = "objcopy -I binary -O ihex --change-addresses 0x1230 '%1$s' '%2$s'";

const ToolCase kCases[] = {
    {"ObjcopyOneByte", 1, 0, kObjcopy, ""},
    {"ObjcopyOnePastFirstSegment", 65537, 0, kObjcopy, ":020000021000EC"},
    {"ObjcopyAcrossSegments", 200000, 0, kObjcopy, ":020000023000CC"},
    {"ObjcopyOneByteMoved", 1, 0x1230, kObjcopyMoved, ""},
    {"ObjcopyOnePastFirstSegmentMoved", 65537, 0x1230, kObjcopyMoved, ":020000021000EC"},
    {"ObjcopyAcrossSegmentsMoved", 200000, 0x1230, kObjcopyMoved, ":020000023000CC"},
    {"SrecCatBlocksOf32", 200000, 0x1230,
     "srec_cat '%1$s' -binary -offset 0x1230 -o '%2$s' -intel -Output_Block_Size 32", ":020000040003F7"},
    {"SrecCatBlocksOf255", 65537, 0x20001,
     "srec_cat '%1$s' -binary -offset 0x20001 -o '%2$s' -intel -Output_Block_Size 255", ":020000040002F8"},
    {"SrecCatLastByte", 1, 0x3FFFF,
     "srec_cat '%1$s' -binary -offset 0x3FFFF -o '%2$s' -intel -Output_Block_Size 255", ":020000040003F7"},
};

class HexToolsRoundTrip : public ::testing::TestWithParam<ToolCase> {};

TEST_P(HexToolsRoundTrip, LoadsTheSourceAtItsAddress) {
    const auto owned = std::make_unique<CodeImage>(); // 256 KiB, off the stack
    CodeImage& code = *owned;
    const ToolCase& c = GetParam();
    testing::ScratchFolder folder;
    const unsigned seed = std::random_device{}();
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);
    std::string source(c.size, '\0');
    for (char& byte : source) {
        byte = static_cast<char>(random());
    }
    const std::string bin = folder / "source.bin";
    const std::string hex = folder / "made.hex";
    testing::WriteFileBytes(bin, source);
    char command[512];
    std::snprintf(command, sizeof command, c.command, bin.c_str(), hex.c_str());
    ASSERT_EQ(std::system(command), 0) << command << " (binutils and srecord: scripts/deps/image.txt)";
    EXPECT_NE(testing::ReadFileBytes(hex).find(c.mustHold), std::string::npos)
        << "the tool wrote no " << c.mustHold;

    code.fill(0);
    const ReadResult result = ReadHexFile(hex, true, code);

    ASSERT_TRUE(result.ok()) << result.message;
    EXPECT_EQ(result.droppedBytes, 0U);
    EXPECT_EQ(ReadWarnings(result), std::vector<std::string>{}) << "the tools write clean files";
    CodeImage expected;
    expected.fill(0xFF);
    std::copy(source.begin(), source.end(), expected.begin() + c.address);
    for (std::uint32_t i = 0; i < CodeBufferSize; ++i) {
        ASSERT_EQ(code[i], expected[i]) << "at address " << i;
    }
}

INSTANTIATE_TEST_SUITE_P(Tools, HexToolsRoundTrip, ::testing::ValuesIn(kCases),
                         [](const auto& param) { return std::string(param.param.name); });

} // namespace
} // namespace haldrix
