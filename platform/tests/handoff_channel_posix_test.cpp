// The hand-off message on POSIX: who listens, who is heard, what is dropped.
#include "platform/handoff_channel.h"
#include "testsupport/scratch_folder.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

namespace fs = std::filesystem;
using haldrix::platform::ActivationToken;
using haldrix::platform::Arrival;
using haldrix::platform::HandOffChannel;

// Runs HandOffChannel over a real datagram socket in a scratch runtime folder, with forked
// children as the other processes. The usual path is Register, Listen, a post, then TakeNext,
// which tells what came and leaves the sender and the token to be asked for. Register comes first
// because it gives the message number and makes the folder that holds the socket. PostFromChild
// returns after the child has ended, so a test can take its message at once, without waiting.
constexpr const char* kName = "Haldrix for FT900 Msg";

class HandOffChannelTest : public ::testing::Test {
  protected:
    // Children inherit this variable through fork, so a sender in a child finds the same socket
    // path as the receiver.
    void SetUp() override { ::setenv("XDG_RUNTIME_DIR", runtime_.c_str(), 1); }
    void TearDown() override { ::unsetenv("XDG_RUNTIME_DIR"); }
    std::string SocketPath() const { return runtime_ + "/haldrix/handoff.sock"; }

    // Posts from a child process and gives its process id. The child's environment gets
    // the given variables (a null value removes one).
    static pid_t PostFromChild(const std::vector<std::pair<const char*, const char*>>& environment = {}) {
        const pid_t child = ::fork();
        if (child == 0) {
            ::unsetenv("XDG_ACTIVATION_TOKEN");
            ::unsetenv("DESKTOP_STARTUP_ID");
            // Set after both removals, so that the child has just the token variables its case
            // names, whatever the desktop session running the tests has set.
            for (const auto& [variable, value] : environment) {
                ::setenv(variable, value, 1);
            }
            // _exit leaves without running destructors of the copied fixture or flushing output
            // buffers copied from the parent. Status 0 needs both a registration and a successful
            // post.
            HandOffChannel sender(kName);
            ::_exit(sender.Register() != 0 && sender.Post() ? 0 : 1);
        }
        // The wait fixes the order: once the child has exited with 0, its datagram is already in
        // the receiver's queue.
        int status = 0;
        ::waitpid(child, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        return child;
    }

    haldrix::testing::ScratchFolder scratch_{"channel-test"};
    // Must stay below scratch_: members are initialised in declaration order and this one reads
    // the folder's path.
    std::string runtime_ = scratch_.path().string();
};

TEST_F(HandOffChannelTest, TellsAnotherProcessFromItsOwnBroadcast) {
    HandOffChannel receiver(kName);
    ASSERT_NE(receiver.Register(), 0u);
    // 0xC000 is where the numbers given by RegisterWindowMessage begin on Windows; the POSIX
    // number keeps to the same lower bound.
    EXPECT_GE(receiver.Message(), 0xC000u);
    ASSERT_TRUE(receiver.Listen()) << receiver.error();
    EXPECT_EQ(receiver.TakeNext(), Arrival::Nothing) << "never blocks on an empty queue";

    // The receiver posts to its own socket, so its message comes back to it and has to be told
    // apart by the sender's process id.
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
    // A plain socket goes round Post, which could not be made to send these bytes.
    const int raw = ::socket(AF_UNIX, SOCK_DGRAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", SocketPath().c_str());
    // A well-formed message of this process, to which bad token parts are appended.
    std::string header("HLDX", 4);
    // The header is 4 bytes of mark, 4 of message number and 8 of process id, 16 in all, in the
    // machine's byte order. The id is widened to 64 bits because 8 bytes are copied from it.
    const std::uint32_t message = receiver.Message();
    const std::uint64_t self = static_cast<std::uint64_t>(::getpid());
    header.append(reinterpret_cast<const char*>(&message), 4).append(reinterpret_cast<const char*>(&self), 8);
    // In turn: too short, text where the number belongs, the right 16 bytes' length with the wrong
    // number 1, then a valid header followed by an unknown variable, a name without "=", an empty
    // value, a value with a blank and one of 256 characters. The explicit length 8 keeps the zero
    // bytes, at which the literal would otherwise end.
    const std::string garbage[] = {"x",
                                   "HLDX0123456789ABCDEF",
                                   std::string("HLDX\x01\x00\x00\x00", 8) + "12345678",
                                   header + "PATH=/tmp",
                                   header + "XDG_ACTIVATION_TOKEN",
                                   header + "XDG_ACTIVATION_TOKEN=",
                                   header + "XDG_ACTIVATION_TOKEN=a b",
                                   header + "DESKTOP_STARTUP_ID=" + std::string(256, 'x')};
    for (const std::string& datagram : garbage) {
        ASSERT_EQ(::sendto(raw, datagram.data(), datagram.size(), 0, reinterpret_cast<sockaddr*>(&address),
                           sizeof address),
                  static_cast<ssize_t>(datagram.size()));
        // Taken right after it was sent, so the refusal belongs to this datagram; the size printed
        // on failure tells which one.
        EXPECT_EQ(receiver.TakeNext(), Arrival::Refused) << datagram.size();
    }
    // Proves the header itself valid, so the refusals of the longer datagrams come from what was
    // appended.
    ASSERT_EQ(
        ::sendto(raw, header.data(), header.size(), 0, reinterpret_cast<sockaddr*>(&address), sizeof address),
        static_cast<ssize_t>(header.size()));
    EXPECT_EQ(receiver.TakeNext(), Arrival::Own) << "the header alone is the plain message";
    ::close(raw);
    PostFromChild();
    EXPECT_EQ(receiver.TakeNext(), Arrival::FromOther) << "still listening after refusals";
}

// A later start's activation token travels with its message and is taken once; a message
// without one (the plain 16 bytes) leaves none behind.
TEST_F(HandOffChannelTest, CarriesTheLaterStartsActivationToken) {
    struct Case {
        std::vector<std::pair<const char*, const char*>> environment;
        ActivationToken expected;
    };
    // With both variables set, XDG_ACTIVATION_TOKEN wins; when it is empty, DESKTOP_STARTUP_ID is
    // used. A token with a blank is left out, yet the message still arrives.
    const Case cases[] = {
        {{{"XDG_ACTIVATION_TOKEN", "kwin-8f2e_TIME1234"}}, {"XDG_ACTIVATION_TOKEN", "kwin-8f2e_TIME1234"}},
        {{{"DESKTOP_STARTUP_ID", "xterm/haldrix/77-0-host_TIME99"}},
         {"DESKTOP_STARTUP_ID", "xterm/haldrix/77-0-host_TIME99"}},
        {{{"DESKTOP_STARTUP_ID", "x11-id"}, {"XDG_ACTIVATION_TOKEN", "wl-id"}},
         {"XDG_ACTIVATION_TOKEN", "wl-id"}},
        {{}, {}},
        {{{"XDG_ACTIVATION_TOKEN", "two words"}}, {}},
        {{{"XDG_ACTIVATION_TOKEN", ""}, {"DESKTOP_STARTUP_ID", "fallback"}},
         {"DESKTOP_STARTUP_ID", "fallback"}},
    };
    // One receiver serves all cases, so the case without variables, coming right after "wl-id",
    // also shows that no earlier token is carried over.
    HandOffChannel receiver(kName);
    ASSERT_NE(receiver.Register(), 0u);
    ASSERT_TRUE(receiver.Listen());
    for (const Case& c : cases) {
        PostFromChild(c.environment);
        ASSERT_EQ(receiver.TakeNext(), Arrival::FromOther);
        EXPECT_EQ(receiver.LastActivationToken(), c.expected) << c.expected.value;
    }

    PostFromChild({{"XDG_ACTIVATION_TOKEN", "kept"}});
    ASSERT_EQ(receiver.TakeNext(), Arrival::FromOther);
    // "kept" is deliberately not read before this post, since reading takes it.
    ASSERT_TRUE(receiver.Post({"XDG_ACTIVATION_TOKEN", "own"}));
    EXPECT_EQ(receiver.TakeNext(), Arrival::Own);
    EXPECT_EQ(receiver.LastActivationToken().value, "kept") << "the own message keeps it";
}

TEST_F(HandOffChannelTest, PostWithNobodyListeningFailsSoon) {
    HandOffChannel sender(kName);
    ASSERT_NE(sender.Register(), 0u);
    // Registered but with no listener, there is no socket at the path to send to.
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
    // Without the leftover file the rest would prove nothing: binding to an existing path fails,
    // so Listen has to clear it first.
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
    // Written after Register, which makes the folder, and before Listen; the temporary stream
    // closes the file at the end of the statement.
    std::ofstream(SocketPath()) << "not a socket";
    EXPECT_FALSE(receiver.Listen());
    EXPECT_TRUE(fs::is_regular_file(SocketPath()));
}

TEST_F(HandOffChannelTest, RegistrationFailsOnAnUnsafeFolder) {
    fs::create_directory(runtime_ + "/target");
    // The link leads to a real folder, so following it would work and the refusal can only come
    // from its being a link.
    fs::create_directory_symlink(runtime_ + "/target", runtime_ + "/haldrix");
    HandOffChannel channel(kName);
    EXPECT_EQ(channel.Register(), 0u);
    EXPECT_NE(channel.error().find("symbolic link"), std::string::npos) << channel.error();
    EXPECT_FALSE(channel.Post());
    EXPECT_TRUE(fs::is_empty(runtime_ + "/target")) << "nothing created through the link";
}

} // namespace
