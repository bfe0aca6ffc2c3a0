// Whether the standard streams are attached to a terminal (for progress bars).
#pragma once

namespace haldrix::platform {

// True when standard error is a terminal (a console on Windows).
bool StandardErrorIsTerminal();

// A window program's standard output into the console it was started from when it has none
// of its own (Windows: a GUI program started from a console window); nothing on POSIX.
void UseParentConsoleForOutput();

} // namespace haldrix::platform
