// The start-up sequence with a recording window part: which way each start goes, what it
// writes into the block, and that a later start never touches the windows.
#include "instance/handoff.h"
#include "instance/share_mem.h"
#include "instance/startup.h"
#include "platform/handoff_channel.h"
#include "testsupport/runtime_folder.h"

#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <sstream>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
using haldrix::instance::StartupOutcome;
using haldrix::instance::TShMem;
using haldrix::platform::Arrival;
using haldrix::platform::HandOffChannel;

// Runs the real start-up sequence in the test process against a window part that appends each call
// to a list. The list shows which way a start went: a first instance fills it in order, a later
// start leaves it empty. FakeFirstInstance plays the running instance by holding the block and
// listening, and ForeignLock keeps a lock file busy. Since these share one process with the start
// under test, its posts arrive as Arrival::Own. State inside the message loop is checked through
// duringLoop, because the block is released once the loop returns.
class RecordingStartupWindow final : public haldrix::instance::StartupWindow {
  public:
    haldrix::Status library;
    // Does nothing by default, so the loop returns at once and the start runs to its end. Calling
    // an empty std::function would throw instead.
    std::function<void()> duringLoop = [] {};
    std::vector<std::string> calls;
    // Points at the channel that is local to StartupTest::Run, so it may be used inside duringLoop
    // but not after Run has returned.
    haldrix::platform::HandOffChannel* attached = nullptr;

    haldrix::Status LoadProgrammerLibrary() override {
        calls.push_back("load");
        return library;
    }
    void ShowErrorBox(const std::string& text) override { calls.push_back("error:" + text); }
    void InitialiseApplication(const std::string& title) override { calls.push_back("title:" + title); }
    void CreateWindows(const std::string& commandLine) override { calls.push_back("windows:" + commandLine); }
    void AttachHandOffReceiver(HandOffChannel& channel) override {
        calls.push_back("receiver");
        attached = &channel;
    }
    void RunMessageLoop() override {
        calls.push_back("loop");
        duringLoop();
    }
};

// A first instance held by the test: the block with every byte 'x', and a listening channel.
struct FakeFirstInstance {
    FakeFirstInstance() : channel(haldrix::instance::kHandOffMessageName) {
        share.ShareName = haldrix::instance::kHandOffBlockName;
        share.Size = haldrix::instance::kHandOffBlockSize;
        // Each step runs only if the one before it succeeded, so created means that the block is
        // held, the channel is registered and it is listening.
        created = share.CreateShare() && channel.Register() != 0 && channel.Listen();
        view = static_cast<char*>(share.MapView());
        if (view != nullptr) {
            std::memset(view, 'x', 4096);
        }
    }
    // The destructor body runs before the members are destroyed, so the view is given back while
    // share still exists.
    ~FakeFirstInstance() { share.UnmapView(view); }
    TShMem share;
    HandOffChannel channel;
    bool created = false;
    char* view = nullptr;
};

class StartupTest : public ::testing::Test {
  protected:
    // Builds a fresh channel for each start, as a new process would, and destroys it on return.
    // Messages for a running instance must therefore be read from that instance's own channel.
    StartupOutcome Run(const std::string& commandLine) {
        HandOffChannel channel(haldrix::instance::kHandOffMessageName);
        return haldrix::instance::RunStartup(window_, channel, commandLine, diagnostics_);
    }

    haldrix::testing::ScopedRuntimeFolder folder_;
    RecordingStartupWindow window_;
    std::ostringstream diagnostics_;
};

TEST_F(StartupTest, FirstInstanceRunsTheWindowsWhileHoldingTheBlock) {
    window_.duringLoop = [this] {
        EXPECT_EQ(haldrix::instance::ReadHandOffText(), "\"haldrix\" -e") << "its own text, like any start";
        TShMem other;
        other.ShareName = haldrix::instance::kHandOffBlockName;
        other.Size = haldrix::instance::kHandOffBlockSize;
        EXPECT_FALSE(other.CreateShare()) << "the block is held while the loop runs";
        // A failed ASSERT leaves just this lambda; the loop then returns and Run still finishes.
        ASSERT_NE(window_.attached, nullptr);
        // The recording window never reads the channel, so the start's own message is still queued
        // here.
        EXPECT_EQ(window_.attached->TakeNext(), Arrival::Own) << "its own broadcast, to be ignored";
    };
    EXPECT_EQ(Run("\"haldrix\" -e"), StartupOutcome::FirstRan);
    const std::vector<std::string> expected{"load", "title:Haldrix For FT90x", "windows:\"haldrix\" -e",
                                            "receiver", "loop"};
    EXPECT_EQ(window_.calls, expected) << "the windows get the own command line";

    TShMem after;
    after.ShareName = haldrix::instance::kHandOffBlockName;
    after.Size = haldrix::instance::kHandOffBlockSize;
    // Uses OpenShare because it finds a block only while someone holds it and, unlike CreateShare,
    // would not make a new one.
    EXPECT_FALSE(after.OpenShare()) << "released when the loop returns";
    EXPECT_EQ(haldrix::instance::ExitStatus(StartupOutcome::FirstRan), 0);
}

TEST_F(StartupTest, LibraryFailureShowsTheOneMessageAndEnds) {
    window_.library = haldrix::Fail("libFT9DebugLib.so: cannot open shared object file. Searched: /opt/bin");
    EXPECT_EQ(Run("\"haldrix\""), StartupOutcome::FirstLibraryFailed);
    // Two calls, the load and the error box: no title, windows, receiver or loop may follow. The
    // ASSERT also guards the index below.
    ASSERT_EQ(window_.calls.size(), 2u);
    EXPECT_EQ(window_.calls[1], "error:Failed to load FT9DebugLib.dll\n\n"
                                "libFT9DebugLib.so: cannot open shared object file. Searched: /opt/bin");
    TShMem next;
    next.ShareName = haldrix::instance::kHandOffBlockName;
    next.Size = haldrix::instance::kHandOffBlockSize;
    // The test process lives on after the failed start, so this passes only if RunStartup itself
    // let go of the block.
    EXPECT_TRUE(next.CreateShare()) << "the next start is a first instance";
}

struct LengthCase {
    std::size_t length;
    bool handedOver;
};

// Joins the StartupTest fixture with gtest's parameter interface, so that GetParam gives each test
// its LengthCase.
class CommandLineLengthTest : public StartupTest, public ::testing::WithParamInterface<LengthCase> {};

// The text needs a zero after it within the first 1024 bytes. With 1023 bytes the text fills
// indexes 0 to 1022 and the zero stands at 1023. With 1024 bytes no room is left for it, so the
// whole text is dropped rather than cut, and the area reads as zeros.
TEST_P(CommandLineLengthTest, LaterStartWritesAtMostTheFirst1024Bytes) {
    FakeFirstInstance first;
    ASSERT_TRUE(first.created);
    ASSERT_NE(first.view, nullptr);
    const std::string text(GetParam().length, 'a');

    // The outcome is LaterHandedOver for the too long texts as well, and the message is still
    // posted. The loss shows in the empty text and in the diagnostics.
    EXPECT_EQ(Run(text), StartupOutcome::LaterHandedOver);
    EXPECT_TRUE(window_.calls.empty()) << "a later start never touches the windows";
    EXPECT_EQ(first.channel.TakeNext(), Arrival::Own); // same process here
    EXPECT_EQ(haldrix::instance::ReadHandOffText(), GetParam().handedOver ? text : std::string());
    const std::size_t textEnd = GetParam().handedOver ? text.size() : 0;
    for (std::size_t i = textEnd; i < 1024; ++i) {
        ASSERT_EQ(first.view[i], 0) << "zeros after the text, byte " << i;
    }
    for (std::size_t i = 1024; i < 4096; ++i) {
        ASSERT_EQ(first.view[i], 'x') << "nothing written past the first 1024 bytes, byte " << i;
    }
    // Compares two truth values, so the note must appear for a dropped text and must be absent for
    // one that was handed over.
    EXPECT_EQ(diagnostics_.str().find("not handed over") != std::string::npos, !GetParam().handedOver);
}

// 1023 and 1024 stand on either side of the limit; 5000 is longer than the 4096 bytes checked, so
// an unbounded copy would overwrite the 'x' bytes.
INSTANTIATE_TEST_SUITE_P(Lengths, CommandLineLengthTest,
                         ::testing::Values(LengthCase{0, true}, LengthCase{1, true}, LengthCase{1023, true},
                                           LengthCase{1024, false}, LengthCase{5000, false}),
                         [](const auto& test) { return "Bytes" + std::to_string(test.param.length); });

TEST_F(StartupTest, UnsafeFolderEndsBeforeAnythingElse) {
    fs::create_directory(folder_.runtime() + "/elsewhere");
    // The private folder does not exist yet, so its path can be taken by a link to an ordinary
    // folder before the start looks at it.
    fs::create_directory_symlink(folder_.runtime() + "/elsewhere", folder_.folder());
    EXPECT_EQ(Run("\"haldrix\""), StartupOutcome::RegistrationRefused);
    ASSERT_EQ(window_.calls.size(), 1U) << "only the box that says why";
    // rfind with position 0 can match at the very start alone, which makes this a test for the
    // prefix.
    EXPECT_EQ(window_.calls[0].rfind("error:The private folder ", 0), 0U) << window_.calls[0];
    EXPECT_NE(window_.calls[0].find("symbolic link"), std::string::npos) << window_.calls[0];
    EXPECT_NE(diagnostics_.str().find("symbolic link"), std::string::npos) << diagnostics_.str();
    // Nothing may have been created through the link before the refusal.
    EXPECT_TRUE(fs::is_empty(folder_.runtime() + "/elsewhere"));
}

// Another process of the user cuts the block file short: a later start and the reader refuse
// the hand-off and say why, and neither ends with SIGBUS (a view of the cut file would).
TEST_F(StartupTest, BlockCutShortIsARefusedHandOffNotACrash) {
    FakeFirstInstance first;
    ASSERT_TRUE(first.created);
    const std::string block = folder_.folder() + "/" + haldrix::instance::kHandOffBlockName;
    // Cutting to 0 covers an empty file; truncate then grows it to 100 zero bytes, which is still
    // shorter than the block.
    for (const off_t size : {off_t{0}, off_t{100}}) {
        ASSERT_EQ(::truncate(block.c_str(), size), 0);
        EXPECT_EQ(Run("\"haldrix\" -e"), StartupOutcome::LaterNoView) << size;
        EXPECT_NE(diagnostics_.str().find("The block is cut short"), std::string::npos) << diagnostics_.str();
        EXPECT_EQ(first.channel.TakeNext(), Arrival::Nothing) << "nothing posted";
        EXPECT_EQ(haldrix::instance::ReadHandOffText(), "") << "the reader refuses it too";
        EXPECT_TRUE(window_.calls.empty());
    }
}

TEST_F(StartupTest, BlockThatCanBeNeitherCreatedNorOpenedStillPosts) {
    HandOffChannel listener(haldrix::instance::kHandOffMessageName);
    ASSERT_NE(listener.Register(), 0u);
    ASSERT_TRUE(listener.Listen());
    // A directory under the block's name can be neither created nor opened as a file.
    // create_directory makes no parents, so the private folder must exist by now; the listener is
    // registered first.
    fs::create_directory(folder_.folder() + "/" + haldrix::instance::kHandOffBlockName);
    EXPECT_EQ(Run("\"haldrix\" -q"), StartupOutcome::LaterNotOpened);
    EXPECT_TRUE(window_.calls.empty());
    EXPECT_EQ(listener.TakeNext(), Arrival::Own) << "posted all the same";
    EXPECT_EQ(haldrix::instance::ReadHandOffText(), "") << "a block that cannot be read gives an empty text";
}

// Holds an exclusive lock on a file of the private folder through its own open file, as
// another process would.
class ForeignLock {
  public:
    explicit ForeignLock(const std::string& path)
        : fd_(::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600)) {
        // An flock belongs to the open file description, so this lock conflicts with one taken
        // through another open, even in the same process. LOCK_NB makes a busy file show as
        // locked() == false instead of hanging the test.
        locked_ = fd_ >= 0 && ::flock(fd_, LOCK_EX | LOCK_NB) == 0;
    }
    // Closing the descriptor also releases the lock.
    ~ForeignLock() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    bool locked() const { return locked_; }

  private:
    int fd_;
    bool locked_ = false;
};

TEST_F(StartupTest, KeptGateIsPassedAndTheFirstStartGoesOn) {
    // No start has run yet, so the test makes the private folder itself to have a place for the
    // gate file.
    ASSERT_EQ(::mkdir(folder_.folder().c_str(), 0700), 0);
    ForeignLock gate(folder_.folder() + "/" + haldrix::instance::kHandOffBlockName + "_SMGate");
    ASSERT_TRUE(gate.locked());
    // The start waits more than 2 s for the gate and then continues as first instance, so a stuck
    // gate delays a start but does not stop it.
    EXPECT_EQ(Run("\"haldrix\""), StartupOutcome::FirstRan);
    EXPECT_NE(diagnostics_.str().find("_SMGate for more than 2 s"), std::string::npos) << diagnostics_.str();
    EXPECT_NE(diagnostics_.str().find("going on without it"), std::string::npos) << diagnostics_.str();
}

TEST_F(StartupTest, KeptTextLockEndsALaterStartWithTheReason) {
    FakeFirstInstance first;
    ASSERT_TRUE(first.created);
    ForeignLock text(folder_.folder() + "/" + haldrix::instance::kHandOffBlockName + "_SMMutex");
    ASSERT_TRUE(text.locked());
    // Unlike the gate, a kept text lock ends the start: without the lock the block may not be
    // written.
    EXPECT_EQ(Run("\"haldrix\" -w"), StartupOutcome::LaterLockKept);
    EXPECT_TRUE(window_.calls.empty());
    EXPECT_NE(diagnostics_.str().find("_SMMutex for more than 2 s"), std::string::npos) << diagnostics_.str();
    EXPECT_NE(diagnostics_.str().find("not handed over"), std::string::npos) << diagnostics_.str();
    // A message here would make the first instance read a text this start never wrote.
    EXPECT_EQ(first.channel.TakeNext(), Arrival::Nothing) << "nothing is posted";
    EXPECT_EQ(first.view[0], 'x') << "the block is untouched";
}

} // namespace
