// The module that holds a function, on POSIX: dladdr.
#include "platform/module_file.h"

#include <dlfcn.h>

namespace haldrix::platform {

std::string ModuleFileOf(void (*function)()) {
    Dl_info info{};
    if (function == nullptr || dladdr(reinterpret_cast<void*>(function), &info) == 0 ||
        info.dli_fname == nullptr) {
        return {};
    }
    return info.dli_fname;
}

} // namespace haldrix::platform
