// Case-blind comparisons: only ASCII letters fold, every other byte compares as it is.
#include "platform/ascii_case.h"

#include <gtest/gtest.h>

namespace haldrix::platform {
namespace {

// Checks the case-blind equality, prefix, suffix and substring functions against one table. A row
// holds two strings and the four expected answers, and the parameterised test runs all four
// functions on it, so a row also shows how they differ for the same pair. AsciiUpper is checked at
// compile time.
struct CaseRow {
    const char* name;
    std::string_view text;
    std::string_view other;
    bool equal, startsWith, endsWith, contains;
};

// '@' (0x40) and '`' (0x60) differ by 0x20, just as 'A' and 'a' do, and so do 0xC4 and 0xE4.
// Folding by that bit alone would wrongly make them equal.
const CaseRow kRows[] = {
    {"SameLetters", "dbg", "DBG", true, true, true, true},
    {"MixedCase", "a.hEx", "A.HeX", true, true, true, true},
    {"Extension", "fw.Hex", ".HEX", false, false, true, true},
    {"Prefix", "haldrix.EXE -w", "HALDRIX", false, true, false, true},
    {"Middle", "a.hex.bin", ".HEX", false, false, false, true},
    {"CutShort", "a.he", ".HEX", false, false, false, false},
    {"UnderscoreIsNoDot", "a_hex", ".HEX", false, false, false, false},
    // '@' and '`' sit beside the letters; bytes of 0x80 and above never fold.
    {"NeighboursOfLetters", "@`", "@`", true, true, true, true},
    {"AtIsNotBacktick", "@", "`", false, false, false, false},
    {"HighBytesDoNotFold", "\xE4", "\xC4", false, false, false, false},
    {"EmptyOther", "x", "", false, true, true, true},
};

class AsciiCase : public ::testing::TestWithParam<CaseRow> {};

TEST_P(AsciiCase, ComparesWithoutLetterCase) {
    const CaseRow& row = GetParam();
    EXPECT_EQ(EqualNoCase(row.text, row.other), row.equal);
    EXPECT_EQ(StartsWithNoCase(row.text, row.other), row.startsWith);
    EXPECT_EQ(EndsWithNoCase(row.text, row.other), row.endsWith);
    EXPECT_EQ(ContainsNoCase(row.text, row.other), row.contains);
}

INSTANTIATE_TEST_SUITE_P(Rows, AsciiCase, ::testing::ValuesIn(kRows),
                         [](const ::testing::TestParamInfo<CaseRow>& row) {
                             // GoogleTest needs these names to be unique.
                             return std::string(row.param.name);
                         });

// '{' directly follows 'z', so it catches a range that ends one too late.
static_assert(AsciiUpper('z') == 'Z' && AsciiUpper('{') == '{' && AsciiUpper('A') == 'A');

} // namespace
} // namespace haldrix::platform
