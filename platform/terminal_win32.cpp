// Terminal detection on Windows: standard error is a console; a window program's output.
#include "platform/terminal.h"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <cstdio>
#include <windows.h>

namespace haldrix::platform {

bool StandardErrorIsTerminal() {
    const HANDLE handle = GetStdHandle(STD_ERROR_HANDLE);
    DWORD mode = 0;
    return handle != nullptr && handle != INVALID_HANDLE_VALUE && GetConsoleMode(handle, &mode) != 0;
}

void UseParentConsoleForOutput() {
    const HANDLE handle = GetStdHandle(STD_OUTPUT_HANDLE);
    if (handle != nullptr && handle != INVALID_HANDLE_VALUE) {
        return; // a console, a file or a pipe of its own
    }
    if (AttachConsole(ATTACH_PARENT_PROCESS) != 0) {
        std::FILE* ignored = std::freopen("CONOUT$", "w", stdout);
        static_cast<void>(ignored);
    }
}

} // namespace haldrix::platform
