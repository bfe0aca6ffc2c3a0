// The command line on Windows: as the system reports it.
#include "platform/command_line.h"

#include <windows.h>

namespace haldrix::platform {

std::string ProcessCommandLine(int, const char* const*) {
    const char* text = ::GetCommandLineA();
    return text == nullptr ? std::string() : std::string(text);
}

} // namespace haldrix::platform
