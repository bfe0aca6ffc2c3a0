// The command line on POSIX: argv as an argument list.
#include "platform/command_line.h"

#include <cerrno>
#include <climits>
#include <cstring>
#include <unistd.h>

namespace haldrix::platform {

// Turns argv into an encoded argument list and makes relative paths absolute against the current
// folder. AbsolutePathIfKnown reports why that folder cannot be named, while AbsolutePath drops
// the reason and returns the path unchanged.
std::string ProcessCommandLine(int argc, const char* const* argv) {
    std::vector<std::string> arguments;
    // Starts at 1 because argv[0] is the program's name, not an argument.
    for (int i = 1; i < argc && argv != nullptr && argv[i] != nullptr; ++i) {
        arguments.emplace_back(argv[i]);
    }
    return EncodeArgumentList(arguments);
}

Result<std::string> AbsolutePathIfKnown(const std::string& path) {
    if (path.empty() || path.front() == '/') {
        return path;
    }
    std::string folder(PATH_MAX, '\0');
    if (::getcwd(folder.data(), folder.size()) == nullptr) {
        return Fail(errno == ENOENT
                        ? std::string("the current folder no longer exists")
                        : "the current folder cannot be named (" + std::string(std::strerror(errno)) + ")");
    }
    // getcwd ends the name with a null inside the buffer, so find succeeds and the unused tail is
    // cut off.
    folder.resize(folder.find('\0'));
    return JoinToFolder(folder, path);
}

std::string AbsolutePath(const std::string& path) {
    Result<std::string> absolute = AbsolutePathIfKnown(path);
    return absolute.ok() ? std::move(absolute).value() : path; // no folder to name: as given
}

} // namespace haldrix::platform
