// The firmware files of testsupport/firmware_file_cases.h through the reader: a failed load
// says why and leaves the buffer as it was; a good one stores the file and carries the
// warnings the window and haldrix-cli show.
#include "image/image_files.h"
#include "image/image_paths.h"
#include "testsupport/firmware_file_cases.h"
#include "testsupport/scratch_folder.h"

#include <gtest/gtest.h>
#include <memory>

namespace haldrix {
namespace {

using testing::FirmwareFileCase;

class FirmwareFileCasesTest : public ::testing::TestWithParam<FirmwareFileCase> {};

TEST_P(FirmwareFileCasesTest, ReadFailsOrWarns) {
    const auto owned = std::make_unique<CodeImage>(); // 256 KiB, off the stack
    CodeImage& code = *owned;
    const FirmwareFileCase& c = GetParam();
    testing::ScratchFolder folder;
    const std::string path = folder / c.file;
    testing::WriteFileBytes(path, c.text);
    code.fill(0x33);

    const ReadResult result =
        ReadFirmwareFile(path, ReaderFormatForPath(path), ElfByContent::Read, true, code);

    if (!c.failure.empty()) {
        EXPECT_FALSE(result.ok());
        EXPECT_EQ(result.message, c.failure);
        EXPECT_EQ(code[0], 0x33);
        EXPECT_EQ(code[0x3FFFF], 0x33);
        EXPECT_TRUE(ReadWarnings(result).empty());
        return;
    }
    ASSERT_TRUE(result.ok()) << result.message;
    EXPECT_EQ(ReadWarnings(result), c.warnings);
    EXPECT_EQ(code[c.probe], c.value);
    EXPECT_EQ(code[0x3FFFF], 0xFF);
}

INSTANTIATE_TEST_SUITE_P(Files, FirmwareFileCasesTest, ::testing::ValuesIn(testing::FirmwareFileCases()),
                         [](const auto& param) { return std::string(param.param.name); });

} // namespace
} // namespace haldrix
