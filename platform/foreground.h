// Bringing a top-level window to the front from a program that is not in the foreground.
//
// ForceForeground(window) restores the window when it is minimised and makes it the
// foreground window. Windows refuses SetForegroundWindow to a process that does not own
// the foreground, so the window's thread first borrows the input state of the foreground
// thread (AttachThreadInput); when that is refused, the foreground lock time-out is set to
// 0 around the call and put back. The result says whether the window is the foreground
// window afterwards. On POSIX desktops the window toolkit raises and activates windows
// itself: there the call does nothing and gives false.
#pragma once

namespace haldrix::platform {

// The system's handle of a top-level window (an HWND on Windows), passed opaquely so
// that callers need no system header.
using NativeWindow = void*;

bool ForceForeground(NativeWindow window);

} // namespace haldrix::platform
