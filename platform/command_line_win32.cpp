// The command line on Windows: as the system reports it.
#include "platform/command_line.h"

#include <windows.h>

namespace haldrix::platform {

// Returns the process's command line as one raw string, without the list marker, and lets the
// system resolve paths. AbsolutePath falls back to its input on failure, so AbsolutePathIfKnown
// succeeds here for every path.
std::string ProcessCommandLine(int, const char* const*) {
    const char* text = ::GetCommandLineA();
    return text == nullptr ? std::string() : std::string(text);
}

std::string AbsolutePath(const std::string& path) {
    if (path.empty()) {
        return path;
    }
    const DWORD needed = ::GetFullPathNameA(path.c_str(), 0, nullptr, nullptr);
    if (needed == 0) {
        return path;
    }
    std::string full(needed, '\0');
    const DWORD written = ::GetFullPathNameA(path.c_str(), needed, full.data(), nullptr);
    // The first call counts the terminating null, a successful second one does not.
    if (written == 0 || written >= needed) {
        return path;
    }
    full.resize(written);
    return full;
}

Result<std::string> AbsolutePathIfKnown(const std::string& path) {
    return AbsolutePath(path);
}

} // namespace haldrix::platform
