// File names on Windows ignore case: paths are kept upper-cased in the system's code page.
#include "platform/path_case.h"

#include <vector>
#include <windows.h>

namespace haldrix::platform {

constinit const bool kFileNamesIgnoreCase = true;

std::string SystemPathCase(std::string_view path) {
    std::vector<char> text(path.begin(), path.end());
    if (!text.empty()) {
        ::CharUpperBuffA(text.data(), static_cast<DWORD>(text.size()));
    }
    return std::string(text.begin(), text.end());
}

} // namespace haldrix::platform
