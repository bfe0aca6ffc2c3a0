// Process replacement on POSIX: execv, and the executable's folder from /proc/self/exe.
#include "platform/process_exec.h"

#include <cerrno>
#include <cstring>
#include <unistd.h>
#include <vector>

namespace haldrix::platform {

// Builds a path beside the running executable from the /proc/self/exe link, and replaces the
// process image through execv.
std::string ProgramBesideSelf(const std::string& fileName) {
    std::vector<char> buffer(4096);
    for (;;) {
        const ssize_t length = readlink("/proc/self/exe", buffer.data(), buffer.size());
        if (length < 0) {
            return std::string();
        }
        // readlink cuts a long target without an error, so a full buffer may hold only part of it;
        // the size doubles, 4096 to 8192 and on, until there is room left.
        if (static_cast<std::size_t>(length) < buffer.size()) {
            std::string path(buffer.data(), static_cast<std::size_t>(length));
            const auto slash = path.rfind('/');
            if (slash == std::string::npos) {
                return std::string();
            }
            return path.substr(0, slash + 1) + fileName;
        }
        buffer.resize(buffer.size() * 2);
    }
}

void ReplaceProcess(const std::string& path, char** argv, std::string& error) {
    execv(path.c_str(), argv);
    // A successful execv does not return, so reaching this line means it failed.
    error = std::strerror(errno);
}

} // namespace haldrix::platform
