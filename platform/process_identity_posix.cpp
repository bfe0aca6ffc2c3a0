// Process identity on Linux: the id, and the start time from /proc/<id>/stat.
#include "platform/process_identity.h"

#include <cerrno>
#include <csignal>
#include <fstream>
#include <sstream>
#include <unistd.h>

namespace haldrix::platform {
namespace {

// Field 22 of /proc/<id>/stat (clock ticks after boot); 0 when it cannot be read.
std::uint64_t StartTag(std::int64_t id) {
    std::ifstream in("/proc/" + std::to_string(id) + "/stat");
    std::string text;
    if (!std::getline(in, text)) {
        return 0;
    }
    const std::size_t end = text.rfind(')'); // the name in parentheses may hold blanks
    if (end == std::string::npos) {
        return 0;
    }
    std::istringstream fields(text.substr(end + 1));
    std::string field;
    for (int i = 3; i <= 22 && fields >> field; ++i) {
        if (i == 22) {
            return std::strtoull(field.c_str(), nullptr, 10);
        }
    }
    return 0;
}

} // namespace

ProcessIdentity ThisProcess() {
    const std::int64_t id = ::getpid();
    return {id, StartTag(id)};
}

bool IsRunning(const ProcessIdentity& process) {
    if (process.id <= 0) {
        return false;
    }
    if (::kill(static_cast<pid_t>(process.id), 0) != 0 && errno != EPERM) {
        return false;
    }
    return process.startTag == 0 || StartTag(process.id) == process.startTag;
}

std::string HostName() {
    char name[256] = "";
    if (::gethostname(name, sizeof name - 1) != 0 || name[0] == '\0') {
        return "localhost";
    }
    return name;
}

} // namespace haldrix::platform
