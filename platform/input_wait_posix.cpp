// Waiting for input with poll(); a signal (Ctrl+C) ends the wait early as a timeout.
#include "platform/input_wait.h"

#include <poll.h>

namespace haldrix::platform {

void ReadUnbuffered(std::FILE* stream) {
    std::setvbuf(stream, nullptr, _IONBF, 0);
}

bool WaitForInput(std::FILE* stream, std::chrono::milliseconds timeout) {
    pollfd watched{};
    watched.fd = fileno(stream);
    watched.events = POLLIN;
    // POLLHUP and POLLERR count as ready: the read says what happened.
    return ::poll(&watched, 1, static_cast<int>(timeout.count())) > 0;
}

} // namespace haldrix::platform
