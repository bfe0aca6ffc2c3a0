// Terminal detection on POSIX systems.
#include "platform/terminal.h"

#include <unistd.h>

namespace haldrix::platform {

bool StandardErrorIsTerminal() {
    return ::isatty(STDERR_FILENO) == 1;
}

} // namespace haldrix::platform
