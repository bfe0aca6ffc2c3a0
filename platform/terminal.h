// Whether the standard streams are attached to a terminal (for progress bars).
#pragma once

namespace haldrix::platform {

// True when standard error is a terminal (a console on Windows).
bool StandardErrorIsTerminal();

} // namespace haldrix::platform
