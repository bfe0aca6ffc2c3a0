// The hand-off message on POSIX: a datagram socket in the per-user private folder.
#include "platform/handoff_channel.h"
#include "platform/private_folder.h"

#include <cerrno>
#include <cstring>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>
#include <utility>

namespace haldrix::platform {

namespace {

// Sends and receives hand-offs as single datagrams: 16 fixed bytes, then an optional token.
// Register() has to come first, since it fills in the socket address and the message number that
// Listen(), Post() and TakeNext() rely on. Post() encodes a packet and sends it from a short-lived
// socket; TakeNext() reads one from the bound socket, decodes it and, where the system offers
// credentials, checks them before it accepts the sender. A token from another start is kept twice:
// in the channel, and in a process-wide variable that TakeHandedOverActivationToken() empties.
constexpr char kMagic[4] = {'H', 'L', 'D', 'X'};
constexpr std::size_t kPacketSize = 16; // magic, message number (u32), sender (u64)
// After the 16 bytes a message may carry an activation token as VARIABLE=value.
constexpr std::size_t kMaxTokenPart = 32 + kMaxActivationTokenLength;
constexpr int kSendWaitMicroseconds = 250000;
constexpr int kBindWaitAttempts = 20;
constexpr useconds_t kBindWaitStepMicroseconds = 5000;

struct Packet {
    std::uint32_t message = 0;
    std::uint64_t sender = 0;
    ActivationToken token;
};

bool IsTokenVariable(std::string_view name) {
    return name == "XDG_ACTIVATION_TOKEN" || name == "DESKTOP_STARTUP_ID";
}

std::string Encode(const Packet& packet) {
    std::string bytes(kPacketSize, '\0');
    std::memcpy(bytes.data(), kMagic, 4);
    // Numbers go out in the machine's own byte order; that is enough because both ends of a Unix
    // socket run on the same machine.
    std::memcpy(bytes.data() + 4, &packet.message, 4);
    std::memcpy(bytes.data() + 8, &packet.sender, 8);
    // An unusable token is dropped here and the plain message goes out, because Decode() would
    // refuse the whole message over a bad tail.
    if (IsTokenVariable(packet.token.variable) && IsActivationTokenValue(packet.token.value)) {
        bytes += packet.token.variable;
        bytes += '=';
        bytes += packet.token.value;
    }
    return bytes;
}

bool Decode(const unsigned char* bytes, std::size_t length, Packet& packet) {
    if (length < kPacketSize || length > kPacketSize + kMaxTokenPart || std::memcmp(bytes, kMagic, 4) != 0) {
        return false;
    }
    std::memcpy(&packet.message, bytes + 4, 4);
    std::memcpy(&packet.sender, bytes + 8, 8);
    packet.token = {};
    if (length == kPacketSize) {
        return true;
    }
    const std::string_view tail(reinterpret_cast<const char*>(bytes + kPacketSize), length - kPacketSize);
    // The first '=' divides the tail, and the value may hold more of them:
    // "DESKTOP_STARTUP_ID=a=b" splits at offset 18 and gives the value "a=b".
    const std::size_t equals = tail.find('=');
    if (equals == std::string_view::npos || !IsTokenVariable(tail.substr(0, equals)) ||
        !IsActivationTokenValue(tail.substr(equals + 1))) {
        return false;
    }
    packet.token = {std::string(tail.substr(0, equals)), std::string(tail.substr(equals + 1))};
    return true;
}

// Sole owner of a descriptor, with -1 for none, so that each early return in Listen() and Post()
// closes the socket.
class Socket {
  public:
    explicit Socket(int fd) : fd_(fd) {}
    ~Socket() { reset(); }
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;
    int get() const { return fd_; }
    // Closes the held descriptor before taking the new one, so fd must not be the one already
    // held.
    void reset(int fd = -1) {
        if (fd_ >= 0) {
            ::close(fd_);
        }
        fd_ = fd;
    }
    // Gives up ownership without closing; the caller must close the descriptor or pass it on.
    int release() {
        const int fd = fd_;
        fd_ = -1;
        return fd;
    }

  private:
    int fd_;
};

} // namespace

struct HandOffChannel::Native {
    sockaddr_un address{};
    socklen_t addressLength = 0;
    Socket listening{-1};
};

HandOffChannel::HandOffChannel(std::string messageName)
    : name_(std::move(messageName)), native_(std::make_unique<Native>()) {}

// Defined here because unique_ptr needs the complete Native to delete it. Closing the socket
// leaves its name in the folder until a later Listen() unlinks it.
HandOffChannel::~HandOffChannel() = default;

unsigned HandOffChannel::Register() {
    const PrivateFolder folder = OpenPrivateFolder();
    if (!folder.ok()) {
        error_ = folder.error;
        return message_ = 0;
    }
    const std::string path = folder.path + "/handoff.sock";
    // The terminating zero has to fit too: where sun_path has 108 bytes, as on Linux, the longest
    // path is 107 characters.
    if (path.size() >= sizeof(native_->address.sun_path)) {
        error_ = "The private folder path " + folder.path + " is too long for a socket.";
        return message_ = 0;
    }
    native_->address.sun_family = AF_UNIX;
    std::memcpy(native_->address.sun_path, path.c_str(), path.size() + 1);
    native_->addressLength = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + path.size() + 1);
    return message_ = MessageNumberForName(name_);
}

std::uintptr_t HandOffChannel::Self() const {
    return static_cast<std::uintptr_t>(::getpid());
}

bool HandOffChannel::Listen() {
    if (message_ == 0) {
        return false;
    }
    // A repeated call must stop here, or it would unlink and replace the socket that is already
    // receiving.
    if (native_->listening.get() >= 0) {
        return true;
    }
    Socket socket(::socket(AF_UNIX, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    if (socket.get() < 0) {
        error_ = std::string("Cannot make the hand-off socket: ") + std::strerror(errno);
        return false;
    }
#ifdef SO_PASSCRED
    // Set before the bind, so that the first datagram already carries credentials; TakeNext()
    // refuses a message that comes without them.
    const int on = 1;
    ::setsockopt(socket.get(), SOL_SOCKET, SO_PASSCRED, &on, sizeof on);
#endif
    // Only the holder of the block listens, so a socket found here is a dead instance's.
    // Anything else under the name is left alone and the bind fails.
    struct stat found {};
    const char* path = native_->address.sun_path;
    if (::lstat(path, &found) == 0 && S_ISSOCK(found.st_mode)) {
        ::unlink(path);
    }
    if (::bind(socket.get(), reinterpret_cast<const sockaddr*>(&native_->address), native_->addressLength) !=
        0) {
        error_ = std::string("Cannot bind ") + path + ": " + std::strerror(errno);
        return false;
    }
    // Ownership moves to the channel only after the bind has succeeded, so WaitHandle() stays -1
    // after a failure.
    native_->listening.reset(socket.release());
    return true;
}

bool HandOffChannel::Post(const ActivationToken& token) {
    if (message_ == 0) {
        return false;
    }
    Socket socket(::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0));
    if (socket.get() < 0) {
        return false;
    }
    // A full queue gets a moment to drain; the sender never waits for an answer.
    const timeval wait{0, kSendWaitMicroseconds};
    ::setsockopt(socket.get(), SOL_SOCKET, SO_SNDTIMEO, &wait, sizeof wait);
    const std::string bytes = Encode({message_, static_cast<std::uint64_t>(Self()), token});
    // A first instance binds its socket just after it has taken the block, so a start that
    // found the block a moment earlier gives it a few milliseconds to appear.
    ssize_t sent = 0;
    for (int attempt = 0;; ++attempt) {
        sent = ::sendto(socket.get(), bytes.data(), bytes.size(), MSG_NOSIGNAL,
                        reinterpret_cast<const sockaddr*>(&native_->address), native_->addressLength);
        // Only a missing or dead socket, or an interrupted call, is tried again. With attempts 0
        // to 20 there are at most 21 sends and 20 pauses of 5 ms, hence 100 ms. A queue still full
        // after the 250 ms send time-out ends the loop at once.
        if (sent >= 0 || (errno != EINTR && errno != ENOENT && errno != ECONNREFUSED) ||
            attempt >= kBindWaitAttempts) {
            break;
        }
        if (errno != EINTR) {
            ::usleep(kBindWaitStepMicroseconds);
        }
    }
    if (sent != static_cast<ssize_t>(bytes.size())) {
        error_ = std::string("Cannot reach the running instance: ") + std::strerror(errno);
        return false;
    }
    return true;
}

int HandOffChannel::WaitHandle() const {
    return native_->listening.get();
}

Arrival HandOffChannel::TakeNext() {
    if (native_->listening.get() < 0) {
        return Arrival::Nothing;
    }
    unsigned char bytes[kPacketSize + kMaxTokenPart + 1];
    iovec part{bytes, sizeof bytes};
    alignas(cmsghdr) unsigned char control[128];
    msghdr header{};
    header.msg_iov = &part;
    header.msg_iovlen = 1;
    header.msg_control = control;
    header.msg_controllen = sizeof control;
    ssize_t length = 0;
    do {
        length = ::recvmsg(native_->listening.get(), &header, MSG_DONTWAIT | MSG_CMSG_CLOEXEC);
    } while (length < 0 && errno == EINTR);
    if (length < 0) {
        return Arrival::Nothing;
    }
    Packet packet;
    if ((header.msg_flags & (MSG_TRUNC | MSG_CTRUNC)) != 0 ||
        !Decode(bytes, static_cast<std::size_t>(length), packet) || packet.message != message_) {
        return Arrival::Refused;
    }
#ifdef SCM_CREDENTIALS
    // The kernel vouches for the sender's user and process.
    bool vouched = false;
    for (cmsghdr* c = CMSG_FIRSTHDR(&header); c != nullptr; c = CMSG_NXTHDR(&header, c)) {
        if (c->cmsg_level == SOL_SOCKET && c->cmsg_type == SCM_CREDENTIALS &&
            c->cmsg_len >= CMSG_LEN(sizeof(ucred))) {
            ucred credentials{};
            std::memcpy(&credentials, CMSG_DATA(c), sizeof credentials);
            vouched = (credentials.uid == ::getuid() || credentials.uid == ::geteuid()) &&
                      static_cast<std::uint64_t>(credentials.pid) == packet.sender;
        }
    }
    if (!vouched) {
        return Arrival::Refused;
    }
#endif
    lastSender_ = static_cast<std::uintptr_t>(packet.sender);
    if (lastSender_ == Self()) {
        return Arrival::Own;
    }
    lastToken_ = packet.token;
    return Arrival::FromOther;
}

Arrival HandOffChannel::Classify(const void*) {
    return Arrival::Nothing;
}

} // namespace haldrix::platform
