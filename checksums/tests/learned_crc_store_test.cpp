// The learned CRC's state file: kept per library, replaced whole, a foreign file ignored.
#include "checksums/learned_crc_store.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

namespace haldrix {
namespace {

// Checks the learned-CRC store and FileSha256 against real files in a scratch folder under the
// test temp directory. The scratch folder carries the running test's name and is removed before
// and after it, so no test sees what another left. Folder() lies two levels below it and is not
// made by the fixture: a save has to make both levels itself, while a test that plants a file
// there has to make them first.
class LearnedCrcStore : public ::testing::Test {
  protected:
    void SetUp() override {
        folder_ =
            std::filesystem::path(::testing::TempDir()) /
            ("learned-crc-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        std::filesystem::remove_all(folder_);
    }
    void TearDown() override { std::filesystem::remove_all(folder_); }
    std::string Folder() const { return (folder_ / "state" / "haldrix").string(); }
    std::filesystem::path folder_;
};

// Keys have 64 characters, the length of the hex SHA-256 that FileSha256 returns.
const std::string kLibraryA(64, 'a');
const std::string kLibraryB(64, 'b');

TEST_F(LearnedCrcStore, KeepsWhatWasLearnedPerLibraryAndCreatesTheFolder) {
    const CrcKnowledge kermit{true, {FindCrc16("CRC-16/KERMIT")}};
    // Set flag with no candidates: it must come back as it was saved, not be dropped for its empty
    // list.
    const CrcKnowledge unlisted{true, {}};
    ASSERT_TRUE(SaveLearnedCrc(Folder(), kLibraryA, kermit).ok());
    ASSERT_TRUE(SaveLearnedCrc(Folder(), kLibraryB, unlisted).ok());
    EXPECT_EQ(*LoadLearnedCrc(Folder(), kLibraryA), kermit);
    EXPECT_EQ(*LoadLearnedCrc(Folder(), kLibraryB), unlisted);
    EXPECT_EQ(*LoadLearnedCrc(Folder(), std::string(64, 'c')), CrcKnowledge{});
    EXPECT_TRUE(std::filesystem::exists(LearnedCrcPath(Folder(), kLibraryA)));
}

TEST_F(LearnedCrcStore, AFileNotWrittenByTheProgramMeansNothingLearned) {
    std::filesystem::create_directories(Folder());
    std::ofstream(LearnedCrcPath(Folder(), kLibraryA)) << "candidates CRC-16/SOMETHING-ELSE\n";
    EXPECT_EQ(*LoadLearnedCrc(Folder(), kLibraryA), CrcKnowledge{});
}

TEST_F(LearnedCrcStore, AFolderThatCannotBeMadeIsReported) {
    std::filesystem::create_directories(folder_);
    // A regular file takes the name of Folder()'s first level, so the folder below it cannot be
    // created.
    std::ofstream(folder_ / "state") << "a file where the folder should be";
    const Status saved = SaveLearnedCrc(Folder(), kLibraryA, CrcKnowledge{true, {}});
    ASSERT_FALSE(saved.ok());
    EXPECT_NE(saved.error().message.find("state"), std::string::npos) << saved.error().message;
}

TEST_F(LearnedCrcStore, FileSha256IsTheSha256OfTheContents) {
    std::filesystem::create_directories(folder_);
    std::ofstream(folder_ / "abc", std::ios::binary) << "abc";
    EXPECT_EQ(*FileSha256((folder_ / "abc").string()),
              "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    EXPECT_FALSE(FileSha256((folder_ / "missing").string()).ok());
}

} // namespace
} // namespace haldrix
