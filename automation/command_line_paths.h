// The file paths of a command line, settled by the start that was given it.
//
// A later start hands its command line to the running instance, whose current folder is
// not the one the user was in; so every start makes the file paths of its own command line
// absolute against its own folder before it uses or hands over the line.
//
// Argument lists (POSIX, see platform/command_line.h): each argument is taken on its own.
//   -F <path>, /F <path>, F <path>   the next argument is the path, whatever it holds
//   an argument that does not begin with a hyphen, names an existing file and is not
//   itself an option word (W, Q, UON ..)   that file, as a file manager passes it
//   any other argument               option words, split at a space, hyphen or slash
//                                    outside double quotes (-e-w-q, /Q/W); an F word takes
//                                    the rest of the argument as its path (-F/tmp/a b.hex),
//                                    or what stands between double quotes right after the F
// The result is an argument list of single option words, each file as "F" + absolute
// path, which ArgumentWords reads back unchanged.
//
// Command-line texts (Windows): every F word after the program's path whose path is not
// absolute is replaced by F"<absolute path>"; the rest of the text stays as it was.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace haldrix {

// How paths are looked up: made absolute, and tested for an existing file.
struct PathLookup {
    std::function<std::string(const std::string&)> absolute;
    std::function<bool(const std::string&)> exists;
};

// The option words of one argument, as described above; an F word is "F" + its path.
std::vector<std::string> ArgumentWords(std::string_view argument);

// The command line with its file paths settled as described above.
std::string ResolveFilePaths(std::string_view commandLine, const PathLookup& lookup);

// This process's own command line, its file paths settled against the current folder.
std::string OwnCommandLine(int argc, const char* const* argv);

} // namespace haldrix
