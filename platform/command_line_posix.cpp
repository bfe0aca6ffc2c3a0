// The command line on POSIX: made from argv.
#include "platform/command_line.h"

namespace haldrix::platform {

std::string ProcessCommandLine(int argc, const char* const* argv) {
    std::vector<std::string_view> arguments;
    for (int i = 0; i < argc && argv != nullptr && argv[i] != nullptr; ++i) {
        arguments.emplace_back(argv[i]);
    }
    return JoinCommandLine(arguments);
}

} // namespace haldrix::platform
