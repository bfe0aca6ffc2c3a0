// POSIX replacement of a file through a temporary file, fsync(2) and rename(2).
#include "platform/atomic_file.h"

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

// The folder part of a path: "" for a bare name, "/" for a name in the root.
std::string FolderOf(const std::string& path) {
    const auto slash = path.rfind('/');
    if (slash == std::string::npos) {
        return {};
    }
    return slash == 0 ? std::string("/") : path.substr(0, slash);
}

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

// Whether the kernel's protected-symlinks rule lets this user follow the link with the given
// owner that lies in folder: outside a sticky world-writable folder always, inside one only a
// link of the user or of the folder's owner.
bool MayFollow(const std::string& folder, uid_t linkOwner) {
    struct stat info {};
    if (::stat(folder.empty() ? "." : folder.c_str(), &info) != 0) {
        return false;
    }
    const bool shared = (info.st_mode & S_ISVTX) != 0 && (info.st_mode & S_IWOTH) != 0;
    return !shared || linkOwner == ::geteuid() || linkOwner == info.st_uid;
}

// Follows the symbolic links of the last component of path one by one, as the kernel would
// for this user, and gives the path of the file the save replaces (which may not exist yet).
// A failure when a link must not be followed or the chain does not end.
Result<std::string> ResolveTarget(const std::string& path) {
    std::string target = path;
    for (int hop = 0; hop < 40; ++hop) {
        struct stat info {};
        if (::lstat(target.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) {
            return target;
        }
        const std::string folder = FolderOf(target);
        if (!MayFollow(folder, info.st_uid)) {
            return Refusal(target + " is a symbolic link of another user (uid " +
                           std::to_string(info.st_uid) + ") in a shared folder; it is not followed");
        }
        std::string next(static_cast<std::size_t>(info.st_size > 0 ? info.st_size : 255) + 1, '\0');
        const ssize_t length = ::readlink(target.c_str(), next.data(), next.size());
        if (length < 0) {
            return Failure(errno);
        }
        if (static_cast<std::size_t>(length) >= next.size()) {
            continue; // the link changed while it was read: read it again
        }
        next.resize(static_cast<std::size_t>(length));
        if (next.empty()) {
            return Failure(ENOENT);
        }
        if (next[0] != '/' && !folder.empty()) {
            next = (folder == "/" ? folder : folder + "/") + next;
        }
        target = next;
    }
    return Failure(ELOOP);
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
        const int fd = ::open(tmpPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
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
Status SyncFolder(const std::string& folder) {
    FileDescriptor fd(::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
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
    const Result<std::string> resolved = ResolveTarget(path);
    if (!resolved.ok()) {
        return resolved.error();
    }
    const std::string& target = *resolved;
    struct stat existing {};
    const bool exists = ::lstat(target.c_str(), &existing) == 0;
    if (exists) {
        if (S_ISDIR(existing.st_mode)) {
            return Failure(EISDIR);
        }
        if (!S_ISREG(existing.st_mode)) {
            return Refusal(target + " is not a regular file (" + KindOf(existing.st_mode) + ")");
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
    if (::rename(tmp.path().c_str(), target.c_str()) != 0) {
        return Failure(errno);
    }
    tmp.Release();
    return SyncFolder(FolderOf(target));
}

constinit const bool kFileNamesIgnoreCase = false;

std::string SystemPathCase(std::string_view path) {
    return std::string(path);
}

} // namespace haldrix::platform
