// How this system treats the case and the folder part of a path given on the command line.
//
// Windows file names do not depend on case, and the program keeps them upper-cased.
// POSIX file names do: there the values of the F and
// P words keep their case (option words still match without regard to case) and a
// folder ends at the last slash. SystemPathRules() follows the platform's case rule of file
// names; callers pass rules explicitly where they want the other system's behaviour, as
// the tests do.
#pragma once

#include <string>
#include <string_view>

namespace haldrix {

struct PathRules {
    bool upperCaseText = false;        // upper-case the whole command line before splitting
    std::string_view folderEnds = "/"; // characters that end the folder part of a path
};

inline constexpr PathRules kWindowsPathRules{true, "\\:"};
inline constexpr PathRules kPosixPathRules{false, "/"};

// The rules of the system the program was built for.
const PathRules& SystemPathRules();

// The folder part of a path: everything up to and including the last folder-ending
// character; empty when there is none.
std::string FolderPart(std::string_view path, const PathRules& rules);

} // namespace haldrix
