// Which reader and writer a path gets: ".HEX" anywhere without regard to case, else
// raw for reading; ".HEX", else ".BIN", else nothing for writing.
#include "image/image_paths.h"
#include "testsupport/row_names.h"

#include <gtest/gtest.h>

namespace haldrix {
namespace {

struct PathCase {
    const char* path;
    ImageFormat reader;
    ImageFormat writer;
};

class ImagePathsTest : public ::testing::TestWithParam<PathCase> {};

TEST_P(ImagePathsTest, ChoosesReaderAndWriter) {
    const PathCase& c = GetParam();
    EXPECT_EQ(ReaderFormatForPath(c.path), c.reader) << c.path;
    EXPECT_EQ(WriterFormatForPath(c.path), c.writer) << c.path;
}

INSTANTIATE_TEST_SUITE_P(
    Paths, ImagePathsTest,
    ::testing::Values(PathCase{"IMAGE.HEX", ImageFormat::Hex, ImageFormat::Hex},
                      PathCase{"firmware.hex", ImageFormat::Hex, ImageFormat::Hex},
                      PathCase{"Firmware.Hex", ImageFormat::Hex, ImageFormat::Hex},
                      PathCase{"image.bin", ImageFormat::Bin, ImageFormat::Bin},
                      PathCase{"IMAGE.BiN", ImageFormat::Bin, ImageFormat::Bin},
                      PathCase{"C:\\OUT.HEX\\IMAGE.BIN", ImageFormat::Hex, ImageFormat::Hex},
                      PathCase{"/tmp/a.hexdump/image.bin", ImageFormat::Hex, ImageFormat::Hex},
                      PathCase{"/tmp/a.bin/image", ImageFormat::Bin, ImageFormat::Bin},
                      PathCase{"FIRMWARE.ELF", ImageFormat::Bin, ImageFormat::None},
                      PathCase{"image", ImageFormat::Bin, ImageFormat::None},
                      PathCase{"imagehex", ImageFormat::Bin, ImageFormat::None},
                      PathCase{"", ImageFormat::Bin, ImageFormat::None}),
    testsupport::RowNumber{});

TEST(ImagePaths, ContainsNoCase) {
    EXPECT_TRUE(ContainsNoCase("a.hEx", ".HEX"));
    EXPECT_FALSE(ContainsNoCase("a.he", ".HEX"));
    EXPECT_FALSE(ContainsNoCase("a_hex", ".HEX"));
}

} // namespace
} // namespace haldrix
