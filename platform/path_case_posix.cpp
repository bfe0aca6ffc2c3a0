// File names on POSIX systems keep their case: paths are kept as given.
#include "platform/path_case.h"

namespace haldrix::platform {

constinit const bool kFileNamesIgnoreCase = false;

std::string SystemPathCase(std::string_view path) {
    return std::string(path);
}

} // namespace haldrix::platform
