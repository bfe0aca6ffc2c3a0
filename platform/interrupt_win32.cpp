// Ctrl+C, Ctrl+Break and a closed console on Windows: a console control handler (it runs on
// a thread of its own).
#include "platform/interrupt.h"

#include <atomic>
#include <cstdio>
#include <windows.h>

namespace haldrix::platform {
namespace {

std::atomic<bool> interrupted{false};
const char* noticePrefix = nullptr;
const char* noticeSuffix = nullptr;

BOOL WINAPI OnConsoleControl(DWORD event) {
    const char* name = event == CTRL_C_EVENT       ? "Ctrl+C"
                       : event == CTRL_BREAK_EVENT ? "Ctrl+Break"
                       : event == CTRL_CLOSE_EVENT ? "console closed"
                                                   : nullptr;
    if (name == nullptr) {
        return FALSE; // log-off and shut-down: the system's default
    }
    if (!interrupted.exchange(true) && noticePrefix != nullptr) {
        std::fprintf(stderr, "%s%s%s", noticePrefix, name, noticeSuffix);
        std::fflush(stderr);
    }
    if (event == CTRL_CLOSE_EVENT) {
        // Returning would end the process at once; the main thread finishes the unit and
        // returns from main, which ends the process with this thread (Windows allows a
        // few seconds).
        Sleep(INFINITE);
    }
    return TRUE;
}

} // namespace

void CatchInterrupt(const char* prefix, const char* suffix) {
    noticePrefix = prefix;
    noticeSuffix = suffix;
    SetConsoleCtrlHandler(OnConsoleControl, TRUE);
}

bool InterruptRequested() {
    return interrupted.load();
}

} // namespace haldrix::platform
