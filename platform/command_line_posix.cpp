// The command line on POSIX: argv as an argument list.
#include "platform/command_line.h"

#include <climits>
#include <unistd.h>

namespace haldrix::platform {

std::string ProcessCommandLine(int argc, const char* const* argv) {
    std::vector<std::string> arguments;
    for (int i = 1; i < argc && argv != nullptr && argv[i] != nullptr; ++i) {
        arguments.emplace_back(argv[i]);
    }
    return EncodeArgumentList(arguments);
}

std::string AbsolutePath(const std::string& path) {
    if (path.empty() || path.front() == '/') {
        return path;
    }
    std::string folder(PATH_MAX, '\0');
    if (::getcwd(folder.data(), folder.size()) == nullptr) {
        return path; // no current folder to name: the path stays as given
    }
    folder.resize(folder.find('\0'));
    return JoinToFolder(folder, path);
}

} // namespace haldrix::platform
