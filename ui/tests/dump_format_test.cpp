// The dump line text, lines per page and the scroll limits, from tables.
#include "ui/dump_format.h"

#include <array>
#include <cstring>
#include <gtest/gtest.h>
#include <string>

namespace haldrix {
namespace {

// Checks the dump's text and scroll arithmetic as plain functions, with no window involved. The
// tables pair inputs with exact results, and a parameterised test runs once per row. The figures
// hang together: 16384 lines of 16 bytes put the last line at address 0x3FFF0, and a page of 64
// lines therefore scrolls no further than 16384 - 64 = 16320. A change to the buffer size or the
// page heights has to be carried into these tables.
struct LineCase {
    const char* name;
    std::uint32_t address;
    std::array<std::uint8_t, BytesPerLine> bytes;
    const char* text;
};

class DumpLineTest : public ::testing::TestWithParam<LineCase> {};

TEST_P(DumpLineTest, FormatsAddressWordsAndCharacters) {
    // Four bytes form one little-endian word: 'A' 'B' 'C' 'D' (41 42 43 44) print as 44434241, yet
    // the character column keeps memory order, ABCD. Bytes 0x20 to 0x7E appear as themselves and
    // others as dots, which is why the last row also has 0x1F and 0x7F, just outside the bounds.
    const std::string line = FormatDumpLine(GetParam().address, GetParam().bytes);
    EXPECT_EQ(line, GetParam().text);
    // 11 characters of address, 4 x 9 of words, 2 for the semicolon and 4 x 5 of text make 69, the
    // trailing blank included.
    EXPECT_EQ(line.size(), DumpLineLength);
}

INSTANTIATE_TEST_SUITE_P(
    Lines, DumpLineTest,
    ::testing::Values(LineCase{"Erased",
                               0,
                               {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                0xFF, 0xFF, 0xFF},
                               "0000_0000: FFFFFFFF FFFFFFFF FFFFFFFF FFFFFFFF ; .... .... .... .... "},
                      LineCase{
                          "LettersAndEdges",
                          0x12340,
                          {'A', 'B', 'C', 'D', 'E', 'F', 'G', 'H', 'I', 'J', 'K', 'L', 'M', 0x00, 0xFF, 0x7F},
                          "0001_2340: 44434241 48474645 4C4B4A49 7FFF004D ; ABCD EFGH IJKL M... "},
                      LineCase{"WordsAreLittleEndian",
                               0x10,
                               {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16},
                               "0000_0010: 04030201 08070605 0C0B0A09 100F0E0D ; .... .... .... .... "},
                      LineCase{"PrintableBoundsAtTheLastLine",
                               0x3FFF0,
                               {0x20, 0x7E, 0x1F, 0x7F, 0x80, 0xFE, 0x30, 0x61, 0, 0, 0, 0, 0, 0, 0, 0},
                               "0003_FFF0: 7F1F7E20 6130FE80 00000000 00000000 ;  ~.. ..0a .... .... "}),
    [](const auto& param) { return std::string(param.param.name); });

TEST(DumpLineTest, SampleLineIsTheLongestLineWithoutItsTrailingBlank) {
    EXPECT_EQ(DumpSampleLine.size() + 1, DumpLineLength);
}

struct PageCase {
    int screenHeight;
    int lines;
};

class LinesPerPageTest : public ::testing::TestWithParam<PageCase> {};

TEST_P(LinesPerPageTest, FollowsTheScreenHeight) {
    EXPECT_EQ(LinesPerPage(GetParam().screenHeight), GetParam().lines);
}

// The rows stand on both sides of each step: a height of 480 still gives 8 lines and 481 gives 25,
// so the limits are inclusive. Above 1024 the count stays at 64.
INSTANTIATE_TEST_SUITE_P(Heights, LinesPerPageTest,
                         ::testing::Values(PageCase{240, 8}, PageCase{480, 8}, PageCase{481, 25},
                                           PageCase{600, 25}, PageCase{601, 36}, PageCase{768, 36},
                                           PageCase{769, 42}, PageCase{864, 42}, PageCase{865, 48},
                                           PageCase{960, 48}, PageCase{961, 52}, PageCase{1024, 52},
                                           PageCase{1025, 64}, PageCase{1080, 64}, PageCase{2160, 64}),
                         [](const ::testing::TestParamInfo<PageCase>& row) {
                             return "Screen" + std::to_string(row.param.screenHeight) + "High";
                         });

TEST(DumpScrollTest, GreatestPositionShowsTheLastLineOfTheBufferLast) {
    for (int page : {8, 25, 36, 42, 48, 52, 64}) {
        // last is inclusive: a page of 8 starts at 16376 and ends at 16383, and 16383 x 16 =
        // 0x3FFF0.
        const VisibleLines lines = VisibleLinesAt(GreatestScrollPosition(page), page);
        EXPECT_EQ(lines.last, DumpLineCount - 1) << page;
        EXPECT_EQ(lines.last * BytesPerLine, 0x3FFF0) << page;
        // Positions outside the range are pulled back to the nearest limit, not rejected.
        EXPECT_EQ(VisibleLinesAt(DumpLineCount + 100, page).first, GreatestScrollPosition(page)) << page;
        EXPECT_EQ(VisibleLinesAt(-3, page).first, 0) << page;
    }
}

struct WheelCase {
    int position;
    int delta;
    int expected;
};

class WheelTest : public ::testing::TestWithParam<WheelCase> {};

TEST_P(WheelTest, OneLinePerEventInsideTheLimits) {
    // Only the sign of the delta counts: -120 and -960 both go from 100 to 101, and 1 goes back as
    // far as 120 does. The 64 is the page size, which sets the greatest position at 16320.
    EXPECT_EQ(WheelScrollPosition(GetParam().position, GetParam().delta, 64), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Wheel, WheelTest,
                         ::testing::Values(WheelCase{100, -120, 101}, WheelCase{100, -960, 101},
                                           WheelCase{100, 120, 99}, WheelCase{100, 1, 99},
                                           WheelCase{100, 0, 100}, WheelCase{0, 120, 0},
                                           WheelCase{16320, -120, 16320}, WheelCase{16319, -120, 16320}),
                         [](const ::testing::TestParamInfo<WheelCase>& row) {
                             // A negative delta turns the wheel towards the user (down the dump).
                             const int delta = row.param.delta;
                             // GoogleTest names take only letters, digits and underscores, so the
                             // minus sign becomes a word: At100Down120.
                             return "At" + std::to_string(row.param.position) +
                                    (delta < 0   ? "Down"
                                     : delta > 0 ? "Up"
                                                 : "Still") +
                                    std::to_string(delta < 0 ? -delta : delta);
                         });

} // namespace
} // namespace haldrix
