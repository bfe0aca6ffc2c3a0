// POSIX replacement of a file through a temporary file and rename(2).
#include "platform/atomic_file.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

namespace haldrix::platform {
namespace {

FileWriteResult Failure(int error) {
    return {false, std::strerror(error)};
}

// Owns an open file descriptor; closes it on scope exit unless released by Close().
class FileDescriptor {
  public:
    explicit FileDescriptor(int fd) : fd_(fd) {}
    ~FileDescriptor() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;

    int get() const { return fd_; }
    // Closes now; returns 0 or the errno of close(2).
    int Close() {
        const int rc = ::close(fd_);
        fd_ = -1;
        return rc == 0 ? 0 : errno;
    }

  private:
    int fd_;
};

// Removes the temporary file on scope exit unless the rename took it.
class TemporaryPath {
  public:
    explicit TemporaryPath(std::string path) : path_(std::move(path)) {}
    ~TemporaryPath() {
        if (!path_.empty()) {
            ::unlink(path_.c_str());
        }
    }
    TemporaryPath(const TemporaryPath&) = delete;
    TemporaryPath& operator=(const TemporaryPath&) = delete;

    const std::string& path() const { return path_; }
    void Release() { path_.clear(); }

  private:
    std::string path_;
};

// The file a write replaces: path, or what it names when it is a symbolic link. exists and
// info tell whether that file exists and what it is.
std::string FollowLink(const std::string& path, bool& exists, struct stat& info) {
    exists = ::lstat(path.c_str(), &info) == 0;
    if (!exists || !S_ISLNK(info.st_mode)) {
        return path;
    }
    char* real = ::realpath(path.c_str(), nullptr);
    if (real == nullptr) {
        exists = false;
        return path; // a dangling link: the rename replaces the link itself
    }
    std::string resolved(real);
    std::free(real);
    exists = ::stat(resolved.c_str(), &info) == 0;
    return resolved;
}

// Creates a new file next to the target with a name no other writer uses.
int CreateTemporary(const std::string& target, std::string& tmpPath) {
    const auto slash = target.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string() : target.substr(0, slash + 1);
    // At most 64 characters of the target's name, so that a long name still leaves room.
    const std::string name = (slash == std::string::npos ? target : target.substr(slash + 1)).substr(0, 64);
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    auto stamp = static_cast<unsigned long>(now.tv_nsec) ^ static_cast<unsigned long>(::getpid()) << 20;
    for (int attempt = 0; attempt < 100; ++attempt, stamp = stamp * 6364136223846793005UL + 1) {
        tmpPath = folder + "." + name + "." + std::to_string(stamp % 1000000007UL) + ".tmp";
        const int fd = ::open(tmpPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST) {
            return fd;
        }
    }
    return -1;
}

} // namespace

FileWriteResult WriteFileAtomically(const std::string& path, const void* data, std::size_t size) {
    struct stat existing {};
    bool exists = false;
    const std::string target = FollowLink(path, exists, existing);
    if (exists) {
        if (S_ISDIR(existing.st_mode)) {
            return Failure(EISDIR);
        }
        if ((existing.st_mode & 0222) == 0) {
            return Failure(EACCES);
        }
        if (::access(target.c_str(), W_OK) != 0) {
            return Failure(errno);
        }
    }

    std::string tmpName;
    FileDescriptor fd(CreateTemporary(target, tmpName));
    if (fd.get() < 0) {
        return Failure(errno);
    }
    TemporaryPath tmp(tmpName);
    if (exists) {
        ::fchmod(fd.get(), existing.st_mode & 07777); // keep the old file's permissions
    }

    const auto* bytes = static_cast<const char*>(data);
    std::size_t left = size;
    while (left > 0) {
        const ssize_t written = ::write(fd.get(), bytes, left);
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return Failure(errno);
        }
        if (written == 0) {
            return Failure(ENOSPC);
        }
        bytes += written;
        left -= static_cast<std::size_t>(written);
    }
    if (const int error = fd.Close(); error != 0) {
        return Failure(error);
    }
    if (::rename(tmp.path().c_str(), target.c_str()) != 0) {
        return Failure(errno);
    }
    tmp.Release();
    return {};
}

std::string SystemPathCase(std::string_view path) {
    return std::string(path);
}

} // namespace haldrix::platform
