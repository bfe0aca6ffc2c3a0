// The folder where the program keeps what it learns for this user (the programmer
// library's CRC): $XDG_STATE_HOME/haldrix when XDG_STATE_HOME names an absolute folder,
// else ~/.local/state/haldrix on POSIX; %LOCALAPPDATA%\Haldrix on Windows. The folder may
// not exist yet; whoever writes there creates it.
#pragma once

#include <string>

namespace haldrix::platform {

// Empty when the system names no such folder (no HOME, no LOCALAPPDATA).
std::string UserStateFolder();

} // namespace haldrix::platform
