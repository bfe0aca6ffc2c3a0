// The process's command line as one text, as a later start hands it over.
//
// Windows: exactly what GetCommandLineA reports; the command-line parser splits it into
// words by its own rules.
//
// POSIX: the system gives the arguments one by one, and each of them is one word, whatever
// bytes it holds. They are kept apart in an argument list: the marker byte 0x01, then for
// each argument its length in decimal digits, a colon and its bytes. A path may hold
// spaces, hyphens, slashes, quotes or any other byte but NUL, and the list still names
// exactly the arguments it was made from. It holds no NUL, so it goes through the hand-off
// block as any text does. The program's own path is not part of the list.
#pragma once

#include "platform/result.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace haldrix::platform {

// The first byte of an argument list (a command-line text never begins with it).
inline constexpr char kArgumentListMarker = '\x01';

// The command line of this process; argc and argv are main's (unused on Windows).
std::string ProcessCommandLine(int argc, const char* const* argv);

// The argument list of the given arguments (an empty vector gives the marker alone).
std::string EncodeArgumentList(const std::vector<std::string>& arguments);

// True when text is an argument list (begins with the marker).
bool IsArgumentList(std::string_view text);

// The arguments of an argument list; nothing when text is not a well-formed one.
std::optional<std::vector<std::string>> DecodeArgumentList(std::string_view text);

// path made absolute against this process's current folder (unchanged when it is
// absolute already or empty). No link is resolved and ".." stays as it is.
std::string AbsolutePath(const std::string& path);

// The same, but a relative path is a failure when the current folder cannot be named (it was
// removed, or this user may not read a folder above it): "the current folder no longer exists".
Result<std::string> AbsolutePathIfKnown(const std::string& path);

// The POSIX rule of AbsolutePath against a given folder: path when it begins with a slash,
// else the folder and the path joined by one slash, with "." parts and repeated slashes of
// the path left out.
std::string JoinToFolder(std::string_view folder, std::string_view path);

} // namespace haldrix::platform
