// TShMem on POSIX: a holder that dies, and whatever a crash or a stranger leaves in the folder.
#include "instance/share_mem.h"
#include "platform/private_folder.h"
#include "testsupport/runtime_folder.h"

#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using haldrix::instance::TShMem;

// Checks how a block behaves when its holder is killed, when something else already occupies its
// file name, and when the folder or the name is unusable. Each test works in the fixture's runtime
// folder, and objects set up by Configure share one name and size, so they compete for the same
// block. The block is a file of that name in the private folder, which lets tests plant links,
// files or directories in its place. Files and folders outside are checked afterwards to show that
// links were not followed.
class TShMemPosixTest : public ::testing::Test {
  protected:
    void Configure(TShMem& share) const {
        share.ShareName = "Haldrix for FT900 Mem";
        share.Size = 4096;
    }
    std::string BlockPath() const { return folder_.folder() + "/Haldrix for FT900 Mem"; }

    haldrix::testing::ScopedRuntimeFolder folder_;
};

// The child creates the block and is killed without any chance to clean up; the parent then has to
// be able to create it again.
TEST_F(TShMemPosixTest, AHolderKilledWithSigkillFreesTheBlock) {
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t holder = ::fork();
    if (holder == 0) {
        TShMem share;
        Configure(share);
        const bool created = share.CreateShare();
        if (auto* view = static_cast<char*>(share.MapView())) {
            std::strcpy(view, "left behind");
        }
        // Sent after the text is written, so the parent's read returns only when the block is
        // complete. The byte carries the result, since a failed check in the child would not reach
        // the parent's test.
        [[maybe_unused]] const ssize_t n = ::write(ready[1], created ? "1" : "0", 1);
        ::pause();
        ::_exit(0);
    }
    char created = 0;
    ASSERT_EQ(::read(ready[0], &created, 1), 1);
    ASSERT_EQ(created, '1');

    TShMem later;
    Configure(later);
    EXPECT_FALSE(later.CreateShare()) << "held while the holder lives";
    EXPECT_TRUE(later.OpenShare());
    // Released before the kill, so that the child is the last holder and its death alone frees the
    // block.
    later.CloseShare();

    ::kill(holder, SIGKILL);
    ::waitpid(holder, nullptr, 0);

    TShMem next;
    Configure(next);
    ASSERT_TRUE(next.CreateShare()) << next.LastError();
    auto* view = static_cast<const char*>(next.MapView());
    ASSERT_NE(view, nullptr);
    // The dead holder's text began with 'l', so a block taken over without zeroing would show
    // here.
    EXPECT_EQ(view[0], 0) << "taken over zeroed, as a new block";
    next.UnmapView(const_cast<char*>(view));
    ::close(ready[0]);
    ::close(ready[1]);
}

TEST_F(TShMemPosixTest, ReadOnlyViewCannotBeWritten) {
    TShMem first;
    Configure(first);
    ASSERT_TRUE(first.CreateShare());
    TShMem reader;
    Configure(reader);
    reader.ReadOnly = true;
    ASSERT_TRUE(reader.OpenShare());
    // volatile keeps the compiler from dropping the write below, whose result is never used.
    auto* view = static_cast<volatile char*>(reader.MapView());
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view[0], 0);
    // The write runs in a child process of the death test, so the memory fault ends that child and
    // not the test program.
    EXPECT_DEATH(view[0] = 1, "");
    reader.UnmapView(const_cast<char*>(view));
}

struct Leftover {
    const char* name;
    // Puts the leftover at the block's path; outside is a file beyond the private folder that must
    // stay unchanged.
    void (*plant)(const std::string& block, const std::string& outside);
    bool created; // CreateShare succeeds (recovered) or fails (refused)
};

class LeftoverTest : public TShMemPosixTest, public ::testing::WithParamInterface<Leftover> {};

TEST_P(LeftoverTest, IsRecoveredOrRefusedButNeverFollowed) {
    // The folder has to exist before anything can be planted in it.
    ASSERT_TRUE(haldrix::platform::OpenPrivateFolderAt(folder_.folder()).ok());
    const std::string outside = folder_.runtime() + "/outside";
    // A single word, because the check below reads only up to the first white space.
    std::ofstream(outside) << "precious";
    GetParam().plant(BlockPath(), outside);

    TShMem share;
    Configure(share);
    EXPECT_EQ(share.CreateShare(), GetParam().created) << share.LastError();
    share.CloseShare();
    std::ifstream in(outside);
    std::string content;
    in >> content;
    EXPECT_EQ(content, "precious");

    TShMem opener;
    Configure(opener);
    // Holds for both results: a recovered block was closed again above, and a refused one was
    // never held.
    EXPECT_FALSE(opener.OpenShare()) << "nobody holds it now";
}

// A link or a short file gives way to a new block, while a directory makes CreateShare fail. The
// names become part of the test names, so they may hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, LeftoverTest,
    ::testing::Values(
        Leftover{
            "SymbolicLink",
            [](const std::string& block, const std::string& outside) { fs::create_symlink(outside, block); },
            true},
        Leftover{"ShortStaleFile",
                 [](const std::string& block, const std::string&) { std::ofstream(block) << "stale"; }, true},
        Leftover{"DirectoryTakesTheName",
                 [](const std::string& block, const std::string&) { fs::create_directory(block); }, false}),
    [](const auto& test) { return std::string(test.param.name); });

TEST_F(TShMemPosixTest, AnUnsafeFolderMeansNoBlockAtAll) {
    fs::create_directory(folder_.runtime() + "/elsewhere");
    fs::create_directory_symlink(folder_.runtime() + "/elsewhere", folder_.folder());
    TShMem share;
    Configure(share);
    EXPECT_FALSE(share.CreateShare());
    EXPECT_FALSE(share.OpenShare());
    EXPECT_EQ(share.state(), TShMem::State::Empty);
    // The reason must name the link, so that a failure from some other cause does not pass.
    EXPECT_NE(share.LastError().find("symbolic link"), std::string::npos);
    EXPECT_TRUE(fs::is_empty(folder_.runtime() + "/elsewhere"));
}

TEST_F(TShMemPosixTest, AnEmptyNameIsRefused) {
    TShMem share;
    // The size is valid, which leaves the empty name as the reason for the refusal.
    share.Size = 4096;
    EXPECT_FALSE(share.CreateShare());
    EXPECT_FALSE(share.OpenShare());
    EXPECT_EQ(share.state(), TShMem::State::Empty);
}

} // namespace
