// The per-user private folder on POSIX: created 0700, checked without following links.
#include "platform/private_folder.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace haldrix::platform {

namespace {

std::string Refused(const std::string& path, const std::string& why) {
    return "The private folder " + path + " cannot be used: " + why + ".";
}

} // namespace

std::string PrivateFolderPath() {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime != nullptr && runtime[0] == '/') {
        std::string base(runtime);
        while (base.size() > 1 && base.back() == '/') {
            base.pop_back();
        }
        return base + "/haldrix";
    }
    return "/tmp/haldrix-" + std::to_string(::geteuid());
}

PrivateFolder OpenPrivateFolder() {
    return OpenPrivateFolderAt(PrivateFolderPath());
}

PrivateFolder OpenPrivateFolderAt(const std::string& path) {
    if (path.empty() || path[0] != '/') {
        return {{}, Refused(path, "the path is not absolute")};
    }
    if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) {
        return {{}, Refused(path, std::strerror(errno))};
    }
    // O_NOFOLLOW refuses a symbolic link planted in place of the folder.
    const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        const int error = errno;
        struct stat link {};
        if (::lstat(path.c_str(), &link) == 0 && S_ISLNK(link.st_mode)) {
            return {{}, Refused(path, "it is a symbolic link")};
        }
        if (error == ENOTDIR) {
            return {{}, Refused(path, "it is not a directory")};
        }
        return {{}, Refused(path, std::strerror(error))};
    }
    struct stat info {};
    const bool statted = ::fstat(fd, &info) == 0;
    ::close(fd);
    if (!statted || !S_ISDIR(info.st_mode)) {
        return {{}, Refused(path, "it is not a directory")};
    }
    if (info.st_uid != ::geteuid()) {
        return {{}, Refused(path, "it belongs to another user (uid " + std::to_string(info.st_uid) + ")")};
    }
    if ((info.st_mode & 077) != 0) {
        return {{}, Refused(path, "other users have rights on it")};
    }
    return {path, {}};
}

} // namespace haldrix::platform
