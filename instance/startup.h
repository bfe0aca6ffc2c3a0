// The process entry's decision and hand-off: first instance or later start.
//
// RunStartup registers the hand-off message, tries to create the hand-off block and then
// either runs the program through its window part (first instance: writes its own command
// line into the block, broadcasts, loads the programmer library, sets the title, creates the
// windows with its command line, attaches the hand-off receiver and runs the loop, holding
// the block until the loop returns) or hands its command line to the running instance and ends (later start).
// A later start never touches the window part; a start that cannot use the private folder at
// all (and so cannot tell which it is) says why in an error box. No lock is waited for longer
// than platform::kLockWaitLimit; a wait that ran out is reported to the diagnostics, and then
// a first instance goes on while a later start ends. The exit status is 0 on every path.
#pragma once

#include "instance/startup_window.h"

#include <ostream>
#include <string>

namespace haldrix::platform {
class HandOffChannel;
}

namespace haldrix::instance {

inline constexpr const char* kApplicationTitle = "Haldrix For FT90x";
inline constexpr const char* kLibraryLoadFailedText = "Failed to load FT9DebugLib.dll";

// Which way a start went; every one ends the process with exit status 0.
enum class StartupOutcome {
    RegistrationRefused, // the message could not be registered: nothing else done
    FirstNoView,         // created the block but could not write it: ended
    FirstLibraryFailed,  // "Failed to load FT9DebugLib.dll" shown, then ended
    FirstRan,            // ran the message loop until the main window closed
    LaterNotOpened,      // could not open the existing block: posted all the same
    LaterNoView,         // opened the block but could not write it (cut short): ended without posting
    LaterLockKept,       // another process kept the block's text lock: ended without posting
    LaterHandedOver,     // wrote the block and posted
};

const char* OutcomeName(StartupOutcome outcome);

// Runs the start-up. channel is constructed (its application window exists) but not yet
// registered; it must outlive the call. Problems that the system reports on the way (an
// unusable private folder, a command line too long to hand over) are written to diagnostics.
StartupOutcome RunStartup(StartupWindow& window, platform::HandOffChannel& channel,
                          const std::string& commandLine, std::ostream& diagnostics);

// The process exit status for an outcome: 0 for all of them.
constexpr int ExitStatus(StartupOutcome) {
    return 0;
}

} // namespace haldrix::instance
