// Ctrl+C as a request to stop at the next safe point instead of ending the process.
//
// After CatchInterrupt, Ctrl+C (SIGINT; the console's Ctrl+C and Ctrl+Break on Windows) no
// longer ends the process: it writes notice (when not null) to standard error and sets the
// flag that InterruptRequested reads. The program stops where it is safe to stop.
#pragma once

namespace haldrix::platform {

// notice must live for the rest of the process (a string literal).
void CatchInterrupt(const char* notice);
bool InterruptRequested();

} // namespace haldrix::platform
