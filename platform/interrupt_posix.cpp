// Ctrl+C on POSIX: a SIGINT handler that sets a flag and writes the notice.
#include "platform/interrupt.h"

#include <atomic>
#include <csignal>
#include <cstring>
#include <unistd.h>

namespace haldrix::platform {
namespace {

volatile std::sig_atomic_t interrupted = 0;
const char* interruptNotice = nullptr;

extern "C" void OnInterrupt(int /*signal*/) {
    if (interrupted == 0 && interruptNotice != nullptr) {
        // write() is async-signal-safe; a short write of a notice is of no consequence.
        const ssize_t ignored = ::write(STDERR_FILENO, interruptNotice, std::strlen(interruptNotice));
        static_cast<void>(ignored);
    }
    interrupted = 1;
}

} // namespace

void CatchInterrupt(const char* notice) {
    interruptNotice = notice;
    struct sigaction action {};
    action.sa_handler = OnInterrupt;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART; // library and file calls go on undisturbed
    sigaction(SIGINT, &action, nullptr);
}

bool InterruptRequested() {
    return interrupted != 0;
}

} // namespace haldrix::platform
