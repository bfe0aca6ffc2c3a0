// Waiting for a network socket (a database server's) to become readable or writable, for
// at most a given time, so that the caller can look at its own deadline and at Ctrl+C
// between two waits.
#pragma once

#include <chrono>

namespace haldrix::platform {

enum class SocketWait { kReady, kTimedOut, kFailed };

// socket is the system's socket handle as an int (libpq's PQsocket). kReady also when the
// socket has an error or was closed by the peer: the next read or write says so.
SocketWait WaitForSocket(int socket, bool forWriting, std::chrono::milliseconds timeout);

} // namespace haldrix::platform
