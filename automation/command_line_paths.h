// The file paths of a command line, settled by the start that was given it.
//
// A later start hands its command line to the running instance, whose current folder is
// not the one the user was in; so every start makes the file paths of its own command line
// absolute against its own folder before it uses or hands over the line.
//
// Argument lists (POSIX, see platform/command_line.h): each argument is taken on its own
// (Qt's own options with a value, such as -platform offscreen, are left out with their
// value), and the first of these rules that fits decides:
//   -F <path>, /F <path>, F <path>   the next argument is the path, whatever it holds
//   an argument that does not begin with a hyphen, names an existing file and is not
//   itself an option word (W, Q, UON ..)   that file, as a file manager passes it
//   F<path> or -F<path>              an F word: the rest of the argument is its path
//                                    (-F/tmp/a b.hex), or what stands between double quotes
//                                    right after the F, then more option words (F"a b.hex"-q)
//   an argument made only of option words, split at a space, hyphen or slash outside
//   double quotes (-e-w-q, /Q/W, -PFT900)   those words
//   an argument that holds a slash after its first character, or ends in .hex, .bin or .elf
//   (any case)                       a path, whether a file exists there or not: a missing
//                                    file is a load that fails in front of the user, never
//                                    option words (/home/me/e/fw.hex is no Erase)
//   any other argument that begins with a hyphen or slash   its known words (others are
//                                    left out, as the parser would ignore them)
//   any other argument               a path (a missing file fails its load)
// The result is an argument list of single option words, each file as "F" + absolute
// path, which ArgumentWords reads back unchanged.
//
// Command-line texts (Windows): the text is taken argument by argument (arguments end at a
// blank outside double quotes). After the program's path, an argument that does not begin
// with a hyphen or a slash is a path given alone, as in an argument list, when it names an
// existing file that is not an option word, is an absolute path (F:\fw.hex is no F word),
// or is neither an F word nor made only of option words, or names a folder (a backslash, a
// drive: D:\fw.hex is no D word); Qt's own options and their values (-platform windows:...)
// stay as they are. A path's double quotes are dropped and it becomes F"<absolute path>",
// so "C:\My Firmware\fw.bin" as Explorer's "Open with" passes it is that file, and a
// missing one is a load that fails.
// In the other arguments every F word whose path is not absolute is replaced by
// F"<absolute path>"; the rest of the text stays as it was.
#pragma once

#include "platform/result.h"

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace haldrix {

// How paths are looked up: made absolute (a failure when the folder a relative path means
// cannot be named), and tested for an existing file.
struct PathLookup {
    std::function<Result<std::string>(const std::string&)> absolute;
    std::function<bool(const std::string&)> exists;
};

// The option words of one argument, as described above; an F word is "F" + its path.
std::vector<std::string> ArgumentWords(std::string_view argument);

// The command line with its file paths settled as described above. A path that cannot be
// made absolute is left out; problem, when given, then receives the first such path's
// sentence ("cannot resolve rel.hex: the current folder no longer exists").
std::string ResolveFilePaths(std::string_view commandLine, const PathLookup& lookup,
                             std::string* problem = nullptr);

// This process's own command line, its file paths settled against the current folder; a
// failure, with the sentence above, when a relative path names a folder that is gone, so
// that nothing is loaded or handed over in its place.
Result<std::string> OwnCommandLine(int argc, const char* const* argv);

} // namespace haldrix
