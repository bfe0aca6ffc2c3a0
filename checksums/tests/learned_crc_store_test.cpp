// The learned CRC's state file: kept per library, replaced whole, a foreign file ignored.
#include "checksums/learned_crc_store.h"

#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <vector>
#ifndef _WIN32
#include <sys/stat.h>
#endif

namespace haldrix {
namespace {

// Runs the store against real files in a temporary folder named after the running test, so tests
// do not see each other's files. SetUp clears what an interrupted earlier run may have left, and
// TearDown removes the folder again. Folder() lies two levels below it and is not created by
// SetUp, so each test decides what exists there before it saves or loads.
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

const std::string kLibraryA(64, 'a');
const std::string kLibraryB(64, 'b');

TEST_F(LearnedCrcStore, KeepsWhatWasLearnedPerLibraryAndCreatesTheFolder) {
    const CrcKnowledge kermit{true, {FindCrc16("CRC-16/KERMIT")}};
    // Learning with no candidate left differs from a default CrcKnowledge only in the learning
    // flag, so the file must keep that flag for the comparison below to hold.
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
    // The temporary stream is destroyed at the end of the statement, which flushes and closes the
    // file before it is loaded.
    std::ofstream(LearnedCrcPath(Folder(), kLibraryA)) << "candidates CRC-16/SOMETHING-ELSE\n";
    EXPECT_EQ(*LoadLearnedCrc(Folder(), kLibraryA), CrcKnowledge{});
}

TEST_F(LearnedCrcStore, AFolderThatCannotBeMadeIsReported) {
    std::filesystem::create_directories(folder_);
    // A regular file named "state" takes the place of Folder()'s parent, so the directories below
    // it cannot be created.
    std::ofstream(folder_ / "state") << "a file where the folder should be";
    const Status saved = SaveLearnedCrc(Folder(), kLibraryA, CrcKnowledge{true, {}});
    ASSERT_FALSE(saved.ok());
    EXPECT_NE(saved.error().message.find("state"), std::string::npos) << saved.error().message;
}

// Whatever is at the state file's path, reading and replacing it return a result: a folder,
// a FIFO (never opened for reading, so nothing waits for a writer), a link to a FIFO.
TEST_F(LearnedCrcStore, WhatIsNoFileAtThePathIsAFailureNeverACrashOrAWait) {
    const std::string path = LearnedCrcPath(Folder(), kLibraryA);
    const std::vector<std::pair<const char*, std::function<void()>>> cases = {
        {"a folder", [&] { std::filesystem::create_directories(path); }},
#ifndef _WIN32
        {"a FIFO", [&] { ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0); }},
        {"a link to a FIFO",
         [&] {
             // The FIFO lies outside Folder() but inside folder_, so the cleanup at the start of
             // each case removes it too.
             const std::string fifo = (folder_ / "fifo").string();
             ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
             std::filesystem::create_symlink(fifo, path);
         }},
#endif
    };
    for (const auto& [what, make] : cases) {
        // Each case needs the path free: what the previous case put there would make the next
        // mkfifo or create_symlink fail.
        std::filesystem::remove_all(folder_);
        std::filesystem::create_directories(Folder());
        // An ASSERT inside the lambda leaves only the lambda; the failure is recorded and the loop
        // goes on.
        make();
        const auto loaded = LoadLearnedCrc(Folder(), kLibraryA);
        ASSERT_FALSE(loaded.ok()) << what;
        EXPECT_NE(loaded.error().message.find(path), std::string::npos) << loaded.error().message;
        // Saving must fail as well, not put a regular file in place of what is there.
        EXPECT_FALSE(SaveLearnedCrc(Folder(), kLibraryA, CrcKnowledge{true, {}}).ok()) << what;
        EXPECT_FALSE(FileSha256(path).ok()) << what;
    }
}

TEST_F(LearnedCrcStore, FileSha256IsTheSha256OfTheContents) {
    std::filesystem::create_directories(folder_);
    std::ofstream(folder_ / "abc", std::ios::binary) << "abc";
    // The well-known SHA-256 test value for the three bytes "abc", so the expectation does not
    // depend on this program's own code.
    EXPECT_EQ(*FileSha256((folder_ / "abc").string()),
              "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    EXPECT_FALSE(FileSha256((folder_ / "missing").string()).ok());
}

} // namespace
} // namespace haldrix
