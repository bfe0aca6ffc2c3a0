// Terminal detection on POSIX systems.
#include "platform/terminal.h"

#include <unistd.h>

namespace haldrix::platform {

bool StandardErrorIsTerminal() {
    return ::isatty(STDERR_FILENO) == 1;
}

void UseParentConsoleForOutput() {} // standard output is inherited as it is

} // namespace haldrix::platform
