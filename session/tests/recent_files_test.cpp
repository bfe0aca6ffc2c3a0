// The recent-file rules: promotion on load, the menu swap, clearing, captions, drop types.
#include "session/recent_files.h"

#include <gtest/gtest.h>
#include <vector>

namespace haldrix {
namespace {

// Fills the list from the top and leaves the other slots as empty strings, so a case names only
// the entries it uses. More than ten entries would write past the array.
RecentFileList ListOf(std::vector<std::string> entries) {
    RecentFileList list;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        list[i] = entries[i];
    }
    return list;
}

struct PromoteCase {
    const char* name;
    std::vector<std::string> before;
    std::string loaded;
    std::vector<std::string> after;
};

class PromoteRecent : public ::testing::TestWithParam<PromoteCase> {};

// Both sides go through ListOf, so the comparison covers all ten slots, including those that must
// stay empty.
TEST_P(PromoteRecent, LoadMovesPathToTop) {
    RecentFileList list = ListOf(GetParam().before);
    PromoteRecentFile(list, GetParam().loaded);
    EXPECT_EQ(list, ListOf(GetParam().after));
}

const std::vector<std::string> kTen = {"A", "B", "C", "D", "E", "F", "G", "H", "I", "J"};

// EleventhDropsOldest and LastEntry both end with the last slot overwritten. For K the entry J is
// lost, while for J it is the loaded path itself and returns at the top. CaseCounts shows that two
// spellings of one name are two entries.
INSTANTIATE_TEST_SUITE_P(
    Rules, PromoteRecent,
    ::testing::Values(
        PromoteCase{"FirstLoad", {}, "A", {"A"}}, PromoteCase{"SameFileTwice", {"A", "B"}, "A", {"A", "B"}},
        PromoteCase{"NewFileShifts", {"A", "B"}, "C", {"C", "A", "B"}},
        PromoteCase{"EleventhDropsOldest", kTen, "K", {"K", "A", "B", "C", "D", "E", "F", "G", "H", "I"}},
        PromoteCase{"EntryFive", kTen, "E", {"E", "A", "B", "C", "D", "F", "G", "H", "I", "J"}},
        PromoteCase{"LastEntry", kTen, "J", {"J", "A", "B", "C", "D", "E", "F", "G", "H", "I"}},
        PromoteCase{"CaseCounts", {"/a/x.hex"}, "/a/X.HEX", {"/a/X.HEX", "/a/x.hex"}}),
    [](const auto& param) { return std::string(param.param.name); });

TEST(RecentFiles, SwapTradesPlacesWithFirstEntry) {
    RecentFileList list = ListOf({"A", "B", "C", "D"});
    EXPECT_EQ(SwapRecentEntry(list, 3), "C");
    EXPECT_EQ(list, ListOf({"C", "B", "A", "D"}));
    // The reload that follows finds C on top and keeps the swapped order.
    PromoteRecentFile(list, "C");
    EXPECT_EQ(list, ListOf({"C", "B", "A", "D"}));
    // 0 and 11 lie just outside the valid range on either side. The list compared afterwards shows
    // that neither call moved anything.
    EXPECT_EQ(SwapRecentEntry(list, 0), "");
    EXPECT_EQ(SwapRecentEntry(list, 11), "");
    EXPECT_EQ(list, ListOf({"C", "B", "A", "D"}));
}

TEST(RecentFiles, ClearEmptiesEveryEntry) {
    RecentFileList list = ListOf(kTen);
    EXPECT_TRUE(HasRecentEntry(list));
    ClearRecentFiles(list);
    EXPECT_EQ(list, RecentFileList{});
    EXPECT_FALSE(HasRecentEntry(list));
    // Only the last slot is filled, so the answer must come from looking at every entry and not
    // just the first.
    list[9] = "J";
    EXPECT_TRUE(HasRecentEntry(list));
}

// Entry 10 is tested with and without a path, because its key mark sits before the 0. An empty
// entry has no mark at all.
TEST(RecentFiles, MenuCaptions) {
    struct {
        std::size_t number;
        const char* path;
        const char* caption;
    } const cases[] = {
        {1, "/x/A.HEX", "&1 - /x/A.HEX"},
        {9, "B.BIN", "&9 - B.BIN"},
        {10, "C.HEX", "1&0 - C.HEX"},
        {3, "", "3 -"},
        {10, "", "10 -"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(RecentMenuCaption(c.number, c.path), c.caption) << c.number << " " << c.path;
    }
}

// The false rows cover near misses: mixed case, a longer or shorter ending, a bare dot, and a dot
// that belongs to a folder. In "a.elf.hex" only the last extension counts.
TEST(RecentFiles, SupportedDropTypes) {
    struct {
        const char* path;
        bool supported;
    } const cases[] = {
        {"/tmp/a.hex", true},      {"/tmp/a.HEX", true},  {"C:\\X\\A.BIN", true}, {"/tmp/a.bin", true},
        {"/tmp/IMAGE.Hex", false}, {"/tmp/a.bIN", false}, {"/tmp/noext", false},  {"/tmp/a.hex/file", false},
        {"/tmp/a.hexx", false},    {"/tmp/a.he", false},  {"/tmp/a.", false},     {"/tmp/a.elf.hex", true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(IsSupportedFileType(c.path), c.supported) << c.path;
    }
}

} // namespace
} // namespace haldrix
