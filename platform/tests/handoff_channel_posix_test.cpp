// The hand-off message on POSIX: who listens, who is heard, what is dropped.
#include "platform/handoff_channel.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using haldrix::platform::Arrival;
using haldrix::platform::HandOffChannel;

constexpr const char* kName = "Haldrix for FT900 Msg";

class HandOffChannelTest : public ::testing::Test {
  protected:
    void SetUp() override {
        char pattern[] = "/tmp/haldrix-channel-test-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        runtime_ = pattern;
        ::setenv("XDG_RUNTIME_DIR", runtime_.c_str(), 1);
    }
    void TearDown() override {
        ::unsetenv("XDG_RUNTIME_DIR");
        fs::remove_all(runtime_);
    }
    std::string SocketPath() const { return runtime_ + "/haldrix/handoff.sock"; }

    // Posts from a child process and gives its process id.
    static pid_t PostFromChild() {
        const pid_t child = ::fork();
        if (child == 0) {
            HandOffChannel sender(kName);
            ::_exit(sender.Register() != 0 && sender.Post() ? 0 : 1);
        }
        int status = 0;
        ::waitpid(child, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        return child;
    }

    std::string runtime_;
};

TEST_F(HandOffChannelTest, TellsAnotherProcessFromItsOwnBroadcast) {
    HandOffChannel receiver(kName);
    ASSERT_NE(receiver.Register(), 0u);
    EXPECT_GE(receiver.Message(), 0xC000u);
    ASSERT_TRUE(receiver.Listen()) << receiver.error();
    EXPECT_EQ(receiver.TakeNext(), Arrival::Nothing) << "never blocks on an empty queue";

    ASSERT_TRUE(receiver.Post());
    EXPECT_EQ(receiver.TakeNext(), Arrival::Own);

    const pid_t child = PostFromChild();
    EXPECT_EQ(receiver.TakeNext(), Arrival::FromOther);
    EXPECT_EQ(receiver.LastSender(), static_cast<std::uintptr_t>(child));
    EXPECT_EQ(receiver.TakeNext(), Arrival::Nothing);
}

TEST_F(HandOffChannelTest, DropsMalformedAndForeignDatagrams) {
    HandOffChannel receiver(kName);
    ASSERT_NE(receiver.Register(), 0u);
    ASSERT_TRUE(receiver.Listen());
    const int raw = ::socket(AF_UNIX, SOCK_DGRAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", SocketPath().c_str());
    const std::string garbage[] = {"x", "HLDX0123456789ABCDEF",
                                   std::string("HLDX\x01\x00\x00\x00", 8) + "12345678"};
    for (const std::string& datagram : garbage) {
        ASSERT_EQ(::sendto(raw, datagram.data(), datagram.size(), 0, reinterpret_cast<sockaddr*>(&address),
                           sizeof address),
                  static_cast<ssize_t>(datagram.size()));
        EXPECT_EQ(receiver.TakeNext(), Arrival::Refused) << datagram.size();
    }
    ::close(raw);
    PostFromChild();
    EXPECT_EQ(receiver.TakeNext(), Arrival::FromOther) << "still listening after refusals";
}

TEST_F(HandOffChannelTest, PostWithNobodyListeningFailsSoon) {
    HandOffChannel sender(kName);
    ASSERT_NE(sender.Register(), 0u);
    EXPECT_FALSE(sender.Post());
    EXPECT_EQ(sender.WaitHandle(), -1);
    EXPECT_EQ(sender.TakeNext(), Arrival::Nothing);
}

TEST_F(HandOffChannelTest, ListenReplacesASocketLeftByADeadInstance) {
    {
        HandOffChannel dead(kName);
        ASSERT_NE(dead.Register(), 0u);
        ASSERT_TRUE(dead.Listen());
    } // closed without removing its socket file, as a killed instance leaves it
    ASSERT_TRUE(fs::is_socket(SocketPath()));
    HandOffChannel receiver(kName);
    ASSERT_NE(receiver.Register(), 0u);
    ASSERT_TRUE(receiver.Listen()) << receiver.error();
    PostFromChild();
    EXPECT_EQ(receiver.TakeNext(), Arrival::FromOther);
}

TEST_F(HandOffChannelTest, ListenLeavesAnythingButASocketAlone) {
    HandOffChannel receiver(kName);
    ASSERT_NE(receiver.Register(), 0u);
    std::ofstream(SocketPath()) << "not a socket";
    EXPECT_FALSE(receiver.Listen());
    EXPECT_TRUE(fs::is_regular_file(SocketPath()));
}

TEST_F(HandOffChannelTest, RegistrationFailsOnAnUnsafeFolder) {
    fs::create_directory(runtime_ + "/target");
    fs::create_directory_symlink(runtime_ + "/target", runtime_ + "/haldrix");
    HandOffChannel channel(kName);
    EXPECT_EQ(channel.Register(), 0u);
    EXPECT_NE(channel.error().find("symbolic link"), std::string::npos) << channel.error();
    EXPECT_FALSE(channel.Post());
    EXPECT_TRUE(fs::is_empty(runtime_ + "/target")) << "nothing created through the link";
}

} // namespace
