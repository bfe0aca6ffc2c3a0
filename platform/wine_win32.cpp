// Wine on Windows: Wine's ntdll.dll exports wine_get_version, Windows' does not.
#include "platform/wine.h"

#include <windows.h>

namespace haldrix::platform {

bool RunningUnderWine() {
    const HMODULE ntdll = ::GetModuleHandleA("ntdll.dll");
    return ntdll != nullptr && ::GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

} // namespace haldrix::platform
