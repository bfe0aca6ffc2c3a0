// Turns a command line into a job in a TCmdRec.
//
// Two forms are read. A command-line text (Windows; the program's own path first): words
// end at a space, a hyphen or a slash outside double quotes, so W, -W and /W are one word
// and -E-W is two. An argument list (POSIX, see platform/command_line.h): each argument is
// split on its own the same way, except that an F word takes the rest of its argument as
// its path (see ArgumentWords in command_line_paths.h); the program's path is not in it.
// Option words match without regard to case:
//   P<name>  device name (sMCU)          F<path>  file to load (sHEX)
//   R W V E B O Q                        single-letter steps and flags
//   UON / UOFF  code protection 1 / -1   TON  time bench (any other T.. word clears it)
//   DBG  include the boot file on write (any other D.. word clears it)
// In a text, a path holding a space, hyphen or slash goes in double quotes after the F:
// F"C:\A B\x.hex".
// The words are kept in one ordered, duplicate-free list (case-insensitive; a word that
// begins with a double quote orders first); in a text the first entry, the program's own
// name, is skipped. A later word in that order overwrites an earlier one of its kind.
// An F path is kept whether a file exists there or not: a missing file is a load that
// fails in front of the user, and the job then writes nothing. Only when no F word is
// given at all and AutoReload is on, an existing CurrentFile is used; when no file is
// named then, W is dropped. bActive is always set. Unknown words are ignored.
//
// Case: on Windows the whole text is upper-cased first, so sHEX and sMCU come out upper
// case. On POSIX the text keeps its case (see path_rules.h).
#pragma once

#include "automation/cmd_rec.h"
#include "automation/path_rules.h"

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace haldrix {

// What the parse needs from the rest of the program, as it stands when the parse runs.
struct ParseInputs {
    std::string programName; // file name of the program's executable, with extension, no folder
    std::string currentFile; // the main window's CurrentFile
    bool autoReload = false; // the main window's AutoReload ("Automatic HEX File Reload")
    PathRules rules = SystemPathRules();
    std::function<bool(const std::string&)> fileExists; // empty: the real file system
};

// Clears rec, then fills it from text as described above.
void ParseCommandLine(std::string_view text, const ParseInputs& inputs, TCmdRec& rec);

// The ordered word list of a text (after the program-name quoting), first entry
// included; exposed for tests and diagnostics.
std::vector<std::string> CommandLineWords(std::string_view text, const ParseInputs& inputs);

// True when a regular file (or anything but a folder) exists at path.
bool FileExistsAt(const std::string& path);

} // namespace haldrix
