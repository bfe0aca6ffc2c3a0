// AppendDurably on POSIX: O_APPEND, fstat for the header, write, fsync.
#include "platform/durable_append.h"
#include "platform/link_rule.h"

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

namespace {

// Opens path for appending by the link rule; only a regular file.
Result<int> OpenForAppending(const std::string& path) {
    const Result<LinkRuleTarget> target = OpenByLinkRule(path);
    if (!target.ok()) {
        return target.error();
    }
    // No link is followed at the last part (OpenByLinkRule resolved it), and a named pipe or
    // device never blocks or takes the record.
    const int fd = ::openat(target->folderFd(), target->name().c_str(),
                            O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0644);
    if (fd < 0) {
        // ENXIO: a named pipe without a reader.
        return Fail(errno == ENXIO ? target->path() + " is not a regular file" : std::strerror(errno));
    }
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return Fail(target->path() + " is not a regular file");
    }
    return fd;
}

} // namespace

Status AppendDurably(const std::string& path, std::string_view header, std::string_view text) {
    const Result<int> opened = OpenForAppending(path);
    if (!opened.ok()) {
        return opened.error();
    }
    const int fd = *opened;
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

Status AppendQuickly(const std::string& path, std::string_view text) {
    const Result<int> opened = OpenForAppending(path);
    if (!opened.ok()) {
        return opened.error();
    }
    const bool ok = WriteAll(*opened, text);
    const int error = errno;
    ::close(*opened);
    if (!ok) {
        return Fail(std::strerror(error));
    }
    return {};
}

} // namespace haldrix::platform
