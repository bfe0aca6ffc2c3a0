// The process's whole command line as one text, as a later start hands it over.
//
// Windows: exactly what GetCommandLineA reports. POSIX has no such text, so it is made from
// argv: the program's path in double quotes (any double quote in it dropped), then the
// arguments separated by single spaces. The first instance's own job and every handed-over
// job are parsed from this one text.
// The path in an F or P option word ("F/home/me/fw.hex", "-f/tmp/a b.hex") is put in double
// quotes when it holds a space, a hyphen or a slash, because the command-line parser ends a
// word there: haldrix -e -w F/home/me/fw.hex -q becomes "haldrix" -e -w F"/home/me/fw.hex" -q.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace haldrix::platform {

// The command line of this process; argc and argv are main's (unused on Windows).
std::string ProcessCommandLine(int argc, const char* const* argv);

// The POSIX rule above, for a given argv (also used on Windows by tests).
std::string JoinCommandLine(const std::vector<std::string_view>& arguments);

} // namespace haldrix::platform
