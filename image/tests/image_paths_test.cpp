// Which reader and writer a path gets: ".HEX" anywhere without regard to case, else
// raw for reading; ".HEX", else ".BIN", else nothing for writing; and haldrix-cli's rule
// by the last extension of the name.
#include "image/image_paths.h"

#include <gtest/gtest.h>
#include <string>

namespace haldrix {
namespace {

// Checks three separate choices of format for one path: for reading, for writing, and by the last
// extension. A row carries the path with its three expected results, and the parameterised test
// runs once per row, calling the three functions in turn with no state shared between rows. Reader
// and writer are expected to match anywhere in the path, folders included, while the
// last-extension rule looks at the file name alone. A single row can therefore expect three
// different answers, as "main.ihx" does with Bin, None and Hex. Format words given without a path
// have a test of their own.
struct PathCase {
    const char* name; // what the row shows
    const char* path;
    ImageFormat reader;
    ImageFormat writer;
    ImageFormat byLastExtension; // haldrix-cli's rule
};

class ImagePathsTest : public ::testing::TestWithParam<PathCase> {};

// EXPECT rather than ASSERT, so a mismatch in one function doesn't hide the results of the other
// two.
TEST_P(ImagePathsTest, ChoosesReaderAndWriter) {
    const PathCase& c = GetParam();
    EXPECT_EQ(ReaderFormatForPath(c.path), c.reader) << c.path;
    EXPECT_EQ(WriterFormatForPath(c.path), c.writer) << c.path;
    EXPECT_EQ(FormatByLastExtension(c.path), c.byLastExtension) << c.path;
}

// The three formats are positional and share one type, so swapped columns still compile.
// "/out.hex/fw" expects Hex, Hex, None: ".hex" in the folder decides the first two, and "fw" has
// no extension. Row names become part of the test names, so they must be unique and free of spaces
// and punctuation.
INSTANTIATE_TEST_SUITE_P(
    Paths, ImagePathsTest,
    ::testing::Values(
        PathCase{"UpperHex", "IMAGE.HEX", ImageFormat::Hex, ImageFormat::Hex, ImageFormat::Hex},
        PathCase{"LowerHex", "firmware.hex", ImageFormat::Hex, ImageFormat::Hex, ImageFormat::Hex},
        PathCase{"MixedHex", "Firmware.Hex", ImageFormat::Hex, ImageFormat::Hex, ImageFormat::Hex},
        PathCase{"LowerBin", "image.bin", ImageFormat::Bin, ImageFormat::Bin, ImageFormat::Bin},
        PathCase{"MixedBin", "IMAGE.BiN", ImageFormat::Bin, ImageFormat::Bin, ImageFormat::Bin},
        PathCase{"HexInWindowsFolderName", "C:\\OUT.HEX\\IMAGE.BIN", ImageFormat::Hex, ImageFormat::Hex,
                 ImageFormat::Bin},
        PathCase{"HexInPosixFolderName", "/tmp/a.hexdump/image.bin", ImageFormat::Hex, ImageFormat::Hex,
                 ImageFormat::Bin},
        PathCase{"BinOnlyInFolderName", "/tmp/a.bin/image", ImageFormat::Bin, ImageFormat::Bin,
                 ImageFormat::None},
        PathCase{"OtherExtension", "FIRMWARE.IMG", ImageFormat::Bin, ImageFormat::None, ImageFormat::None},
        PathCase{"Elf", "FIRMWARE.ELF", ImageFormat::Elf, ImageFormat::None, ImageFormat::Elf},
        PathCase{"ElfOnlyInFolderName", "/tmp/a.elf/image", ImageFormat::Bin, ImageFormat::None,
                 ImageFormat::None},
        PathCase{"NoExtension", "image", ImageFormat::Bin, ImageFormat::None, ImageFormat::None},
        PathCase{"HexWithoutDot", "imagehex", ImageFormat::Bin, ImageFormat::None, ImageFormat::None},
        PathCase{"EmptyPath", "", ImageFormat::Bin, ImageFormat::None, ImageFormat::None},
        PathCase{"HexThenBin", "fw.hex.bin", ImageFormat::Hex, ImageFormat::Hex, ImageFormat::Bin},
        PathCase{"BinThenHex", "fw.bin.HEX", ImageFormat::Hex, ImageFormat::Hex, ImageFormat::Hex},
        PathCase{"SdccIhx", "main.ihx", ImageFormat::Bin, ImageFormat::None, ImageFormat::Hex},
        PathCase{"Ihex", "/build/app.IHex", ImageFormat::Bin, ImageFormat::None, ImageFormat::Hex},
        PathCase{"HexFolderOfAnExtensionlessFile", "/out.hex/fw", ImageFormat::Hex, ImageFormat::Hex,
                 ImageFormat::None},
        PathCase{"DotFileNamedHex", "/tmp/.hex", ImageFormat::Hex, ImageFormat::Hex, ImageFormat::None},
        PathCase{"TrailingDot", "fw.hex.", ImageFormat::Hex, ImageFormat::Hex, ImageFormat::None}),
    [](const ::testing::TestParamInfo<PathCase>& row) { return std::string(row.param.name); });

// Words carry no dot and match in either case. "ihx" gives None here although the path "main.ihx"
// gives Hex by its last extension.
TEST(ImagePaths, FormatWords) {
    EXPECT_EQ(FormatByWord("hex"), ImageFormat::Hex);
    EXPECT_EQ(FormatByWord("BIN"), ImageFormat::Bin);
    EXPECT_EQ(FormatByWord("ihx"), ImageFormat::None);
    EXPECT_EQ(FormatByWord(""), ImageFormat::None);
}

} // namespace
} // namespace haldrix
