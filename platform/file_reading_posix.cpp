// Opening a regular file for reading on POSIX: stat, open without waiting, fstat.
#include "platform/file_reading.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace haldrix::platform {

namespace {

// Opens a path as an unbuffered stream if it is a regular file, checking the kind by name before
// the open and on the descriptor after it. Failure sorts errno values into missing paths and other
// refusals. The descriptor belongs to the stream once fdopen succeeds; until then each failing
// path closes it.
OpenedForReading Failure(int error) {
    if (error == ENOENT || error == ENOTDIR) {
        return {nullptr, OpenForReadingStatus::NotFound, error};
    }
    return {nullptr, OpenForReadingStatus::Failed, error};
}

} // namespace

OpenedForReading OpenRegularFileForReading(const std::string& path) {
    if (path.empty()) {
        return {nullptr, OpenForReadingStatus::NotFound, ENOENT};
    }
    struct stat named {};
    if (::stat(path.c_str(), &named) != 0) {
        return Failure(errno);
    }
    if (!S_ISREG(named.st_mode)) {
        return {nullptr, OpenForReadingStatus::NotRegular, 0};
    }
    // O_NONBLOCK lets the open return at once if a FIFO has taken the name since stat; O_NOCTTY
    // keeps a terminal from becoming the controlling one.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        return Failure(errno);
    }
    struct stat opened {};
    if (::fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode)) {
        const int error = errno;
        ::close(fd);
        return S_ISREG(opened.st_mode) ? Failure(error)
                                       : OpenedForReading{nullptr, OpenForReadingStatus::NotRegular, 0};
    }
    // Reads of a regular file never wait; the flag only mattered for the open.
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    std::FILE* file = ::fdopen(fd, "rb");
    if (file == nullptr) {
        // Saved first, since close may change errno.
        const int error = errno;
        ::close(fd);
        return Failure(error);
    }
    // Must come before the first read on the stream.
    std::setvbuf(file, nullptr, _IONBF, 0);
    return {file, OpenForReadingStatus::Ok, 0};
}

bool PathExists(const std::string& path) {
    struct stat named {};
    return !path.empty() && ::stat(path.c_str(), &named) == 0;
}

} // namespace haldrix::platform
