// AppendDurably on POSIX: O_APPEND under an exclusive lock, fstat for the header, write,
// fsync; a failed write is cut off again (ftruncate to the size before).
#include "platform/durable_append.h"
#include "platform/link_rule.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/file.h>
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
    // One writer at a time, so that the size read below is where this text starts.
    bool ok = ::flock(fd, LOCK_EX) == 0;
    struct stat info {};
    ok = ok && ::fstat(fd, &info) == 0;
    if (ok) {
        std::string whole = info.st_size == 0 ? std::string(header) : std::string();
        whole.append(text);
        ok = WriteAll(fd, whole) && ::fsync(fd) == 0;
        if (!ok) {
            const int writeError = errno;
            // Never leave half a record behind (a full disk takes part of a write).
            if (::ftruncate(fd, info.st_size) == 0) {
                static_cast<void>(::fsync(fd));
            }
            errno = writeError;
        }
    }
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
