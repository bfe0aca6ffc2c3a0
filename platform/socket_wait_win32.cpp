// Waiting for a socket with WSAPoll.
#include "platform/socket_wait.h"

#include <winsock2.h>

namespace haldrix::platform {

SocketWait WaitForSocket(int socket, bool forWriting, std::chrono::milliseconds timeout) {
    WSAPOLLFD watched{};
    watched.fd = static_cast<SOCKET>(socket);
    watched.events = forWriting ? POLLWRNORM : POLLRDNORM;
    // Zero checks once and returns at once; a negative count would wait without end, so the bound
    // holds only for timeouts of zero or more.
    const int ready = ::WSAPoll(&watched, 1, static_cast<INT>(timeout.count()));
    // An error or hang-up also counts here, since revents is not examined.
    if (ready > 0) {
        return SocketWait::kReady;
    }
    return ready == 0 ? SocketWait::kTimedOut : SocketWait::kFailed;
}

} // namespace haldrix::platform
