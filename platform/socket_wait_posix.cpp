// Waiting for a socket with poll(); a signal (Ctrl+C) ends the wait early as a timeout.
#include "platform/socket_wait.h"

#include <cerrno>
#include <poll.h>

namespace haldrix::platform {

SocketWait WaitForSocket(int socket, bool forWriting, std::chrono::milliseconds timeout) {
    pollfd watched{};
    watched.fd = socket;
    watched.events = forWriting ? POLLOUT : POLLIN;
    const int ready = ::poll(&watched, 1, static_cast<int>(timeout.count()));
    if (ready > 0) {
        return SocketWait::kReady;
    }
    if (ready == 0 || errno == EINTR) {
        return SocketWait::kTimedOut;
    }
    return SocketWait::kFailed;
}

} // namespace haldrix::platform
