// Board identities a line: taken in order as given, refused with the line named when a line
// is not one, and the end of the lines told apart.
#include "production/board_identity.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <random>

namespace haldrix::production {
namespace {

// Works in a folder of its own under the temporary directory, with a random number in its name so
// that two runs at once do not share ids.txt. The destructor removes it, also when an ASSERT ends
// a test early.
class BoardIds : public ::testing::Test {
  protected:
    BoardIds()
        : folder_(std::filesystem::temp_directory_path() /
                  ("board_ids_" + std::to_string(std::random_device()()))) {
        std::filesystem::create_directories(folder_);
    }
    ~BoardIds() override { std::filesystem::remove_all(folder_); }

    // Binary, so that the CR LF, the bare LF and the control byte reach the reader unchanged on
    // any platform. The temporary stream closes at the end of its statement, so the file is
    // complete before its path is returned.
    std::string File(const std::string& text) {
        const std::string path = (folder_ / "ids.txt").string();
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }

    std::filesystem::path folder_;
};

TEST_F(BoardIds, EachLineIsOneBoardsAndBadLinesAreNamed) {
    const std::string path =
        File("BRD-0001\r\nO'Brien, \"lot 4\"\n\nA\x1b[2J\n" + std::string(129, 'x') + "\nlast");
    auto source = BoardIdSource::Open(path);
    ASSERT_TRUE(source.ok()) << source.error().message;
    struct Line {
        const char* id;       // taken
        const char* errorHas; // or refused
    };
    // Six lines: a CR LF end is cut off, quotes and the inner space stay, 129 characters is one
    // over the limit, and the last line counts though no line end follows it.
    for (const Line& expected :
         {Line{"BRD-0001", ""}, Line{"O'Brien, \"lot 4\"", ""}, Line{"", "line 3: empty"},
          Line{"", "line 4: holds the control character 0x1B"}, Line{"", "line 5: longer than 128 bytes"},
          Line{"last", ""}}) {
        const auto id = (*source)->Next();
        if (*expected.id != '\0') {
            ASSERT_TRUE(id.ok()) << id.error().message;
            EXPECT_EQ(*id, expected.id);
        } else {
            ASSERT_FALSE(id.ok()) << *id;
            EXPECT_NE(id.error().message.find(path + " " + expected.errorHas), std::string::npos)
                << id.error().message;
        }
        // Stays false after a refused line and also after the last one; the seventh Next below is
        // the call that turns it true.
        EXPECT_FALSE((*source)->Ended());
    }
    const auto after = (*source)->Next();
    ASSERT_FALSE(after.ok());
    EXPECT_TRUE((*source)->Ended());
    EXPECT_NE(after.error().message.find("has no more lines"), std::string::npos);
}

TEST_F(BoardIds, OnlyARegularFileOrStandardInput) {
    EXPECT_TRUE(BoardIdSource::Open("stdin").ok());
    const auto missing = BoardIdSource::Open((folder_ / "none.txt").string());
    ASSERT_FALSE(missing.ok());
    EXPECT_NE(missing.error().message.find("no such file"), std::string::npos);
    const auto folder = BoardIdSource::Open(folder_.string());
    ASSERT_FALSE(folder.ok());
    EXPECT_NE(folder.error().message.find("not a regular file"), std::string::npos);
}

} // namespace
} // namespace haldrix::production
