// Ctrl+C on Windows: a console control handler (it runs on a thread of its own).
#include "platform/interrupt.h"

#include <atomic>
#include <cstdio>
#include <windows.h>

namespace haldrix::platform {
namespace {

std::atomic<bool> interrupted{false};
const char* interruptNotice = nullptr;

BOOL WINAPI OnConsoleControl(DWORD event) {
    if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT) {
        return FALSE;
    }
    if (!interrupted.exchange(true) && interruptNotice != nullptr) {
        std::fputs(interruptNotice, stderr);
        std::fflush(stderr);
    }
    return TRUE;
}

} // namespace

void CatchInterrupt(const char* notice) {
    interruptNotice = notice;
    SetConsoleCtrlHandler(OnConsoleControl, TRUE);
}

bool InterruptRequested() {
    return interrupted.load();
}

} // namespace haldrix::platform
