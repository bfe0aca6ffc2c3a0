// The windows' own posted events. Each one is a QEvent of its own type with nothing in it,
// posted to the window that handles it, so the event loop runs between two of them (input,
// paints and other posted events are handled in between).
#pragma once

#include <QEvent>

namespace haldrix::ui {

// The main window: one step of the pending command job.
inline constexpr QEvent::Type kJobStepEvent = static_cast<QEvent::Type>(QEvent::User + 0x414);
// The main window: a later start handed over its command line.
inline constexpr QEvent::Type kHandOffReceivedEvent = static_cast<QEvent::Type>(QEvent::User + 0x41A);
// The main window: the job asked the program to close.
inline constexpr QEvent::Type kJobQuitEvent = static_cast<QEvent::Type>(QEvent::User + 0x41B);
// The main window: the start-up once the window shows, posted by its creation.
inline constexpr QEvent::Type kDeferredActivateEvent = static_cast<QEvent::Type>(QEvent::User + 0x41C);
// The dump window: its coalesced redraw.
inline constexpr QEvent::Type kDumpRedrawEvent = static_cast<QEvent::Type>(QEvent::User + 0x41E);

} // namespace haldrix::ui
