// Ctrl+C, SIGTERM and SIGHUP on POSIX: one handler that sets a flag and writes the notice;
// SIGPIPE ignored.
#include "platform/interrupt.h"

#include <csignal>
#include <cstring>
#include <initializer_list>
#include <unistd.h>

namespace haldrix::platform {
namespace {

volatile std::sig_atomic_t interrupted = 0;
const char* noticePrefix = nullptr;
const char* noticeSuffix = nullptr;

void WriteNotice(const char* text) {
    // write() is async-signal-safe; a short write of a notice is of no consequence.
    const ssize_t ignored = ::write(STDERR_FILENO, text, std::strlen(text));
    static_cast<void>(ignored);
}

extern "C" void OnInterrupt(int signal) {
    if (interrupted == 0 && noticePrefix != nullptr) {
        WriteNotice(noticePrefix);
        WriteNotice(signal == SIGINT ? "Ctrl+C" : signal == SIGTERM ? "SIGTERM" : "SIGHUP");
        WriteNotice(noticeSuffix);
    }
    interrupted = 1;
}

} // namespace

void CatchInterrupt(const char* prefix, const char* suffix) {
    noticePrefix = prefix;
    noticeSuffix = suffix;
    struct sigaction action {};
    action.sa_handler = OnInterrupt;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART; // library and file calls go on undisturbed
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
        sigaction(signal, &action, nullptr);
    }
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGPIPE, &ignore, nullptr);
}

bool InterruptRequested() {
    return interrupted != 0;
}

} // namespace haldrix::platform
