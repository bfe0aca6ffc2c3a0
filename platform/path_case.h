// How this system spells file names: whether it ignores their case, and a path as the
// program keeps it.
#pragma once

#include <string>
#include <string_view>

namespace haldrix::platform {

// Whether this system's file names ignore case (Windows) or not (POSIX): the one owner of
// the case rule, which the command-line parser follows too.
extern const bool kFileNamesIgnoreCase;

// The path as the program keeps it: unchanged where file names are case-sensitive,
// upper-cased (in the system's code page) where they are not.
std::string SystemPathCase(std::string_view path);

} // namespace haldrix::platform
