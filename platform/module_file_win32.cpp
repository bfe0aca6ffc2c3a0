// The module that holds a function, on Windows: GetModuleHandleEx by address.
#include "platform/module_file.h"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

namespace haldrix::platform {

// Asks the loader which module contains the function's address and returns that module's file
// path; the module's reference count stays as it was, so there is no handle to free.
std::string ModuleFileOf(void (*function)()) {
    HMODULE module = nullptr;
    if (function == nullptr || !GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS |
                                                       GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                                                   reinterpret_cast<LPCSTR>(function), &module)) {
        return {};
    }
    char path[MAX_PATH * 4];
    const DWORD length = GetModuleFileNameA(module, path, static_cast<DWORD>(sizeof path));
    // A path too long for the buffer is cut and reported with the buffer's size, so it gives an
    // empty result, not a partial path.
    if (length == 0 || length >= sizeof path) {
        return {};
    }
    return std::string(path, length);
}

} // namespace haldrix::platform
