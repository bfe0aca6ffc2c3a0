// The hand-off receiver on Qt's event loop: another start's message becomes a posted
// WM_HANDOFF_RECEIVED with the block's text; the own broadcast does not.
#include "app/handoff.h"
#include "app/handoff_receiver.h"
#include "app/private_messages.h"
#include "app/share_mem.h"
#include "platform/handoff_channel.h"
#include "test_folder.h"

#include <QCoreApplication>
#include <QEvent>
#include <cstring>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>

extern char** environ;

namespace {

// Stands in for the main window: records the hand-off events and the text at that moment.
class MainWindowStandIn : public QObject {
  public:
    bool event(QEvent* e) override {
        if (e->type() == static_cast<QEvent::Type>(haldrix::QtEventTypeFor(haldrix::WM_HANDOFF_RECEIVED))) {
            texts.push_back(haldrix::app::ReceivedCommandLine());
            return true;
        }
        return QObject::event(e);
    }
    std::vector<std::string> texts;
};

class HandOffReceiverTest : public ::testing::Test {
  protected:
    void SetUp() override {
        share_.ShareName = haldrix::app::kHandOffBlockName;
        share_.Size = haldrix::app::kHandOffBlockSize;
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

    // Handles events until the stand-in has received that many hand-offs.
    void RunEventsUntil(std::size_t events) {
        while (target_.texts.size() < events) {
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
        }
    }

    haldrix::testing::ScopedRuntimeFolder folder_;
    haldrix::app::TShMem share_;
    haldrix::platform::HandOffChannel channel_{haldrix::app::kHandOffMessageName};
    MainWindowStandIn target_;
};

TEST_F(HandOffReceiverTest, PostsTheHandedOverTextAndIgnoresItsOwnBroadcast) {
    haldrix::app::HandOffReceiver receiver(channel_, &target_);
    WriteBlock("\"haldrix\" -e -q");
    ASSERT_TRUE(channel_.Post());
    // The own broadcast waits in the channel's queue ahead of another start's message; the
    // receiver reads the queue in order, so once the other's arrives the own one was passed by.
    PostFromAnotherProcess();
    RunEventsUntil(1);
    QCoreApplication::sendPostedEvents();
    ASSERT_EQ(target_.texts.size(), 1u) << "own broadcast";
    EXPECT_EQ(target_.texts[0], "\"haldrix\" -e -q");
    EXPECT_EQ(receiver.Received(), 1);
}

TEST_F(HandOffReceiverTest, AnUnreadableBlockStillPostsWithAnEmptyText) {
    haldrix::app::HandOffReceiver receiver(channel_, &target_);
    haldrix::app::ReceivedCommandLine() = "stale";
    share_.CloseShare(); // nobody holds the block any more
    PostFromAnotherProcess();
    RunEventsUntil(1);
    ASSERT_EQ(target_.texts.size(), 1u);
    EXPECT_EQ(target_.texts[0], "");
}

} // namespace
