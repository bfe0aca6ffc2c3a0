// Argument lists (what a POSIX start uses and hands over) and paths made absolute.
#include "platform/command_line.h"

#include <filesystem>
#include <gtest/gtest.h>

namespace haldrix::platform {
namespace {

using Arguments = std::vector<std::string>;

// Round-trips argument vectors through EncodeArgumentList and DecodeArgumentList, feeds the
// decoder damaged texts, then checks how paths are joined to a folder. The encoded form is a 0x01
// byte followed by each argument as decimal length, colon and raw bytes, so colons and digits
// inside an argument need no escaping. The tests share no state; only the last one depends on the
// current folder.
TEST(ArgumentList, RoundTripsEveryByteButNul) {
    std::string allBytes;
    for (int c = 1; c < 256; ++c) {
        allBytes += static_cast<char>(c);
    }
    const Arguments cases[] = {
        {},
        {""},
        {"", ""},
        {"-F", "/tmp/a b/\"quoted\" -q/fw.hex", "-w", "-q"},
        {"F/home/me/e/w/q/o.hex"},
        {"12:34", ":", "0:", "\x01", "1:x"},                  // looks like the list's own syntax
        {"/tmp/\xC3\xBC\xE2\x82\xAC/\xFF\xFE.hex", "\r\n\t"}, // non-ASCII and not even UTF-8
        {allBytes},
    };
    for (const Arguments& arguments : cases) {
        const std::string text = EncodeArgumentList(arguments);
        EXPECT_TRUE(IsArgumentList(text));
        EXPECT_EQ(text.find('\0'), std::string::npos) << "it must pass through the block as a text";
        EXPECT_EQ(DecodeArgumentList(text), arguments);
    }
    EXPECT_EQ(EncodeArgumentList({"-e", "ab"}), "\x01"
                                                "2:-e2:ab");
}

TEST(ArgumentList, ForeignOrDamagedTextsAreNoLists) {
    // A length must match what follows: "3:ab" promises three bytes but holds two, and "2:ab1"
    // ends in a length without a colon. The twenty-digit length does not fit 64 bits and has to be
    // refused, not wrapped to a small number.
    for (const std::string& text : {std::string(), std::string("\"haldrix\" -e"),
                                    std::string("\x01"
                                                "3:ab"),
                                    std::string("\x01"
                                                "x:ab"),
                                    std::string("\x01"
                                                ":ab"),
                                    std::string("\x01"
                                                "2ab"),
                                    std::string("\x01"
                                                "-1:a"),
                                    std::string("\x01"
                                                "99999999999999999999:a"),
                                    std::string("\x01"
                                                "2:ab1")}) {
        EXPECT_FALSE(DecodeArgumentList(text).has_value()) << text;
    }
    EXPECT_FALSE(IsArgumentList("\"C:\\haldrix.exe\" -e"));
}

TEST(JoinToFolder, MakesRelativePathsAbsolute) {
    struct Row {
        const char* folder;
        const char* path;
        const char* expected;
    };
    const Row rows[] = {
        {"/home/me/projB", "fw.hex", "/home/me/projB/fw.hex"},
        {"/home/me/projB", "./fw.hex", "/home/me/projB/fw.hex"},
        {"/home/me/projB/", "sub//./dir/fw.hex", "/home/me/projB/sub/dir/fw.hex"},
        {"/home/me/projB", "../projA/fw.hex", "/home/me/projB/../projA/fw.hex"}, // links stay unresolved
        {"/home/me/projB", "-e/ w.hex", "/home/me/projB/-e/ w.hex"},
        {"/", "fw.hex", "/fw.hex"},
        {"/home/me", "/abs/fw.hex", "/abs/fw.hex"},
        {"/home/me", "", ""},
        {"/home/me", ".", "/home/me"},
    };
    // Results are compared as text. "." parts and doubled slashes go, but ".." stays: if projB
    // were a symbolic link, folding "projB/.." away could name a different folder. An absolute
    // path ignores the folder, and an empty path stays empty.
    for (const Row& row : rows) {
        EXPECT_EQ(JoinToFolder(row.folder, row.path), row.expected) << row.folder << " + " << row.path;
    }
}

TEST(AbsolutePath, UsesThisProcesssFolder) {
    // The expected values come from the live current folder, so the test passes wherever it is
    // started.
    const std::string here = std::filesystem::current_path().string();
    EXPECT_EQ(AbsolutePath("fw.hex"), (std::filesystem::current_path() / "fw.hex").string());
    EXPECT_EQ(AbsolutePath(here), here);
    EXPECT_EQ(AbsolutePath(""), "");
}

} // namespace
} // namespace haldrix::platform
