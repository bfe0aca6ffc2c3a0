// ForceForeground on Windows: restore, then borrow the foreground thread's input state
// (or lift the foreground lock time-out) so that SetForegroundWindow is honoured.
#include "platform/foreground.h"

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

namespace haldrix::platform {

namespace {

// Sets the foreground lock time-out to 0 for the duration of one SetForegroundWindow.
void ForegroundWithoutLockTimeout(HWND window) {
    DWORD timeout = 0;
    const BOOL haveTimeout = SystemParametersInfoA(SPI_GETFOREGROUNDLOCKTIMEOUT, 0, &timeout, 0);
    SystemParametersInfoA(SPI_SETFOREGROUNDLOCKTIMEOUT, 0, nullptr, SPIF_SENDCHANGE);
    BringWindowToTop(window);
    SetForegroundWindow(window);
    if (haveTimeout) {
        // The value travels in the pointer argument for this action.
        SystemParametersInfoA(SPI_SETFOREGROUNDLOCKTIMEOUT, 0,
                              reinterpret_cast<void*>(static_cast<ULONG_PTR>(timeout)), SPIF_SENDCHANGE);
    }
}

} // namespace

bool ForceForeground(NativeWindow handle) {
    const auto window = static_cast<HWND>(handle);
    if (window == nullptr || !IsWindow(window)) {
        return false;
    }
    if (IsIconic(window)) {
        ShowWindow(window, SW_RESTORE);
    }
    const HWND foreground = GetForegroundWindow();
    if (foreground == window) {
        return true;
    }
    // Every Windows this program runs on (NT 5 and later) applies a foreground lock,
    // so the plain SetForegroundWindow of older systems is never enough.
    const DWORD windowThread = GetWindowThreadProcessId(window, nullptr);
    const DWORD foregroundThread = foreground != nullptr ? GetWindowThreadProcessId(foreground, nullptr) : 0;
    bool attached = false;
    if (foregroundThread != 0 && foregroundThread != windowThread) {
        attached = AttachThreadInput(windowThread, foregroundThread, TRUE) != FALSE;
    }
    if (attached) {
        BringWindowToTop(window);
        SetForegroundWindow(window);
        AttachThreadInput(windowThread, foregroundThread, FALSE);
    }
    // Some systems (Wine among them) drop the foreground when the input is detached
    // again; the lock time-out route then still brings the window to the front.
    if (!attached || GetForegroundWindow() != window) {
        ForegroundWithoutLockTimeout(window);
    }
    return GetForegroundWindow() == window;
}

} // namespace haldrix::platform
