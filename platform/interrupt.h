// Ctrl+C and its kin as a request to stop at the next safe point instead of ending the
// process.
//
// After CatchInterrupt these no longer end the process: Ctrl+C (SIGINT), SIGTERM and SIGHUP
// (a closed terminal) on POSIX; Ctrl+C, Ctrl+Break and closing the console window on
// Windows. Each writes prefix, its name ("Ctrl+C", "SIGTERM", "SIGHUP", "Ctrl+Break",
// "console closed") and suffix to standard error (the first time only) and sets the flag
// that InterruptRequested reads; the program stops where it is safe to stop. A closed
// console gives the program the few seconds Windows allows before it ends the process.
//
// SIGPIPE is ignored from then on, so that a reader that went away (`| head -1`) makes a
// write to standard output fail (EPIPE) instead of ending the process.
#pragma once

namespace haldrix::platform {

// prefix and suffix must live for the rest of the process (string literals).
void CatchInterrupt(const char* prefix, const char* suffix);
bool InterruptRequested();

} // namespace haldrix::platform
