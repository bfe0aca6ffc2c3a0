// The file of the loaded module (shared library or executable) that holds a function: the
// programmer library is known by its file's contents, found from one of its entry points.
#pragma once

#include <string>

namespace haldrix::platform {

// The module's path as the loader knows it, or empty when no module holds the address.
std::string ModuleFileOf(void (*function)());

} // namespace haldrix::platform
