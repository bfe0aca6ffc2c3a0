// The program's private window messages (WM_USER is 0x400; wParam and lParam are 0).
// In the Qt program each one is a posted QEvent of type QEvent::User + value, so the
// event loop runs between them exactly as it runs between posted window messages.
#pragma once

namespace haldrix {

inline constexpr int WM_USER_BASE = 0x400;
inline constexpr int WM_JOB_STEP = 0x414;          // one step of the pending command job
inline constexpr int WM_HANDOFF_RECEIVED = 0x41A;  // a later start handed over its command line
inline constexpr int WM_JOB_QUIT = 0x41B;          // the job asked the program to close
inline constexpr int WM_DEFERRED_ACTIVATE = 0x41C; // posted by the main window's creation
inline constexpr int WM_DUMP_REDRAW = 0x41E;       // the dump window's coalesced redraw

// The Qt event type that carries a private message.
inline constexpr int QtEventTypeFor(int message) { return 1000 /* QEvent::User */ + message; }

} // namespace haldrix
