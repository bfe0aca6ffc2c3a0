// The user's state folder on POSIX (the XDG base directories).
#include "platform/state_folder.h"

#include <cstdlib>

namespace haldrix::platform {

std::string UserStateFolder() {
    const char* state = std::getenv("XDG_STATE_HOME");
    if (state != nullptr && state[0] == '/') {
        return std::string(state) + "/haldrix";
    }
    const char* home = std::getenv("HOME");
    if (home != nullptr && home[0] == '/') {
        return std::string(home) + "/.local/state/haldrix";
    }
    return {};
}

} // namespace haldrix::platform
