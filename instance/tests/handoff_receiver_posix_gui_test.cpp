// The hand-off receiver on Qt's event loop: another start's message is reported with the
// block's text; the own broadcast is not.
#include "instance/handoff.h"
#include "instance/handoff_receiver.h"
#include "instance/share_mem.h"
#include "platform/handoff_channel.h"
#include "testsupport/runtime_folder.h"

#include <QCoreApplication>
#include <cstring>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>

extern char** environ;

namespace {

class HandOffReceiverTest : public ::testing::Test {
  protected:
    void SetUp() override {
        share_.ShareName = haldrix::instance::kHandOffBlockName;
        share_.Size = haldrix::instance::kHandOffBlockSize;
        ASSERT_TRUE(share_.CreateShare());
        ASSERT_NE(channel_.Register(), 0u);
        ASSERT_TRUE(channel_.Listen());
    }

    void WriteBlock(const char* text) {
        void* view = share_.MapView();
        ASSERT_NE(view, nullptr);
        std::strcpy(static_cast<char*>(view), text);
        share_.UnmapView(view);
    }

    // Another process that only posts the hand-off message.
    static void PostFromAnotherProcess() {
        ::setenv("HALDRIX_PROBE_MODE", "post-only", 1);
        char path[] = HALDRIX_PROBE_PATH;
        char* argv[] = {path, nullptr};
        pid_t pid = 0;
        ASSERT_EQ(::posix_spawn(&pid, path, nullptr, nullptr, argv, environ), 0);
        int status = 0;
        ::waitpid(pid, &status, 0);
        ::unsetenv("HALDRIX_PROBE_MODE");
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }

    // Records the texts the receiver reports, as the main window takes them.
    void Record(haldrix::instance::HandOffReceiver& receiver) {
        QObject::connect(&receiver, &haldrix::instance::HandOffReceiver::commandLineReceived,
                         [this](const std::string& text) { texts_.push_back(text); });
    }

    // Handles events until that many hand-offs were reported.
    void RunEventsUntil(std::size_t events) {
        while (texts_.size() < events) {
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
        }
    }

    haldrix::testing::ScopedRuntimeFolder folder_;
    haldrix::instance::TShMem share_;
    haldrix::platform::HandOffChannel channel_{haldrix::instance::kHandOffMessageName};
    std::vector<std::string> texts_;
};

TEST_F(HandOffReceiverTest, ReportsTheHandedOverTextAndIgnoresItsOwnBroadcast) {
    haldrix::instance::HandOffReceiver receiver(channel_);
    Record(receiver);
    WriteBlock("\"haldrix\" -e -q");
    ASSERT_TRUE(channel_.Post());
    // The own broadcast waits in the channel's queue ahead of another start's message; the
    // receiver reads the queue in order, so once the other's arrives the own one was passed by.
    PostFromAnotherProcess();
    RunEventsUntil(1);
    QCoreApplication::sendPostedEvents();
    ASSERT_EQ(texts_.size(), 1u) << "own broadcast";
    EXPECT_EQ(texts_[0], "\"haldrix\" -e -q");
    EXPECT_EQ(receiver.Received(), 1);
}

TEST_F(HandOffReceiverTest, AnUnreadableBlockIsStillReportedWithAnEmptyText) {
    haldrix::instance::HandOffReceiver receiver(channel_);
    Record(receiver);
    share_.CloseShare(); // nobody holds the block any more
    PostFromAnotherProcess();
    RunEventsUntil(1);
    ASSERT_EQ(texts_.size(), 1u);
    EXPECT_EQ(texts_[0], "");
    EXPECT_EQ(receiver.Received(), 1);
}

} // namespace
