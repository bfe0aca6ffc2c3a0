// The user's state folder on Windows: the local application data folder.
#include "platform/state_folder.h"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

namespace haldrix::platform {

std::string UserStateFolder() {
    char folder[MAX_PATH * 4];
    const DWORD length = GetEnvironmentVariableA("LOCALAPPDATA", folder, static_cast<DWORD>(sizeof folder));
    if (length == 0 || length >= sizeof folder) {
        return {};
    }
    return std::string(folder, length) + "\\Haldrix";
}

} // namespace haldrix::platform
