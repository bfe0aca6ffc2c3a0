// POSIX replacement of a file through a temporary file, fsync(2) and rename(2).
#include "platform/atomic_file.h"
#include "platform/link_rule.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

namespace haldrix::platform {
namespace {

Error Failure(int error) {
    return Fail(std::strerror(error));
}

Error Refusal(std::string reason) {
    return Fail(std::move(reason));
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
    TemporaryPath(int folderFd, std::string name) : folderFd_(folderFd), name_(std::move(name)) {}
    ~TemporaryPath() {
        if (!name_.empty()) {
            ::unlinkat(folderFd_, name_.c_str(), 0);
        }
    }
    TemporaryPath(const TemporaryPath&) = delete;
    TemporaryPath& operator=(const TemporaryPath&) = delete;

    const std::string& name() const { return name_; }
    void Release() { name_.clear(); }

  private:
    int folderFd_;
    std::string name_;
};

const char* KindOf(mode_t mode) {
    if (S_ISCHR(mode)) {
        return "a character device";
    }
    if (S_ISBLK(mode)) {
        return "a block device";
    }
    if (S_ISFIFO(mode)) {
        return "a named pipe";
    }
    if (S_ISSOCK(mode)) {
        return "a socket";
    }
    return "not a plain file";
}

// Creates a new file next to the target, in its folder, with a name no other writer uses.
int CreateTemporary(const LinkRuleTarget& target, std::string& tmpName) {
    // At most 64 characters of the target's name, so that a long name still leaves room.
    const std::string name = target.name().substr(0, 64);
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    auto stamp = static_cast<unsigned long>(now.tv_nsec) ^ static_cast<unsigned long>(::getpid()) << 20;
    for (int attempt = 0; attempt < 100; ++attempt, stamp = stamp * 6364136223846793005UL + 1) {
        tmpName = "." + name + "." + std::to_string(stamp % 1000000007UL) + ".tmp";
        const int fd = ::openat(target.folderFd(), tmpName.c_str(),
                                O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST) {
            return fd;
        }
    }
    return -1;
}

// Gives the temporary file the owner, group and permissions of the file it replaces. The
// owner and group come first: changing them clears the set-id bits that the mode then sets.
Status KeepOwnerAndMode(int fd, const struct stat& old) {
    struct stat fresh {};
    if (::fstat(fd, &fresh) != 0) {
        return Failure(errno);
    }
    if (fresh.st_uid != old.st_uid || fresh.st_gid != old.st_gid) {
        if (::fchown(fd, old.st_uid, old.st_gid) != 0) {
            return Refusal("the file belongs to uid " + std::to_string(old.st_uid) + " and group " +
                           std::to_string(old.st_gid) + ", which this user cannot give a new file (" +
                           std::strerror(errno) + "); it was left unchanged");
        }
    }
    if (::fchmod(fd, old.st_mode & 07777) != 0) {
        return Failure(errno);
    }
    return {};
}

Status WriteAll(int fd, const void* data, std::size_t size) {
    const auto* bytes = static_cast<const char*>(data);
    std::size_t left = size;
    while (left > 0) {
        const ssize_t written = ::write(fd, bytes, left);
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
    return {};
}

// Makes the rename itself durable. A file system that cannot flush a folder says EINVAL.
Status SyncFolder(const LinkRuleTarget& target) {
    FileDescriptor fd(::openat(target.folderFd(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fd.get() < 0) {
        return Failure(errno);
    }
    if (::fsync(fd.get()) != 0 && errno != EINVAL) {
        return Failure(errno);
    }
    return {};
}

} // namespace

Status WriteFileAtomically(const std::string& path, const void* data, std::size_t size) {
    Result<LinkRuleTarget> opened = OpenByLinkRule(path);
    if (!opened.ok()) {
        return opened.error();
    }
    const LinkRuleTarget& target = *opened;
    const int folder = target.folderFd();
    const char* name = target.name().c_str();
    struct stat existing {};
    const bool exists = ::fstatat(folder, name, &existing, AT_SYMLINK_NOFOLLOW) == 0;
    if (exists) {
        if (S_ISDIR(existing.st_mode)) {
            return Failure(EISDIR);
        }
        if (!S_ISREG(existing.st_mode)) {
            return Refusal(target.path() + " is not a regular file (" + KindOf(existing.st_mode) + ")");
        }
        if ((existing.st_mode & 0222) == 0) {
            return Failure(EACCES);
        }
        if (::faccessat(folder, name, W_OK, 0) != 0) {
            return Failure(errno);
        }
    }

    std::string tmpName;
    FileDescriptor fd(CreateTemporary(target, tmpName));
    if (fd.get() < 0) {
        return Failure(errno);
    }
    TemporaryPath tmp(folder, tmpName);
    if (exists) {
        if (auto kept = KeepOwnerAndMode(fd.get(), existing); !kept.ok()) {
            return kept;
        }
    }
    if (auto written = WriteAll(fd.get(), data, size); !written.ok()) {
        return written;
    }
    if (::fsync(fd.get()) != 0) {
        return Failure(errno);
    }
    if (const int error = fd.Close(); error != 0) {
        return Failure(error);
    }
    if (::renameat(folder, tmp.name().c_str(), folder, name) != 0) {
        return Failure(errno);
    }
    tmp.Release();
    return SyncFolder(target);
}

} // namespace haldrix::platform
