// AppendDurably on POSIX: O_APPEND, fstat for the header, write, fsync.
#include "platform/durable_append.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace haldrix::platform {
namespace {

bool WriteAll(int fd, std::string_view text) {
    while (!text.empty()) {
        const ssize_t n = ::write(fd, text.data(), text.size());
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        text.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

} // namespace

Status AppendDurably(const std::string& path, std::string_view header, std::string_view text) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) {
        return Fail(std::strerror(errno));
    }
    struct stat info {};
    bool ok = ::fstat(fd, &info) == 0;
    if (ok && info.st_size == 0) {
        ok = WriteAll(fd, header);
    }
    ok = ok && WriteAll(fd, text) && ::fsync(fd) == 0;
    const int error = errno;
    ok = (::close(fd) == 0) && ok;
    if (!ok) {
        return Fail(std::strerror(error != 0 ? error : errno));
    }
    return {};
}

} // namespace haldrix::platform
