// The per-user private folder on POSIX: created 0700, checked without following links.
#include "platform/atomic_file.h"
#include "platform/link_rule.h"
#include "platform/private_folder.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sys/stat.h>
#include <system_error>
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

namespace {

bool UsesRuntimeFolder() {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    return runtime != nullptr && runtime[0] == '/';
}

// The file in the user's cache folder that keeps the name of the folder of our own making.
std::string FallbackRecordPath() {
    const char* cache = std::getenv("XDG_CACHE_HOME");
    if (cache != nullptr && cache[0] == '/') {
        return std::string(cache) + "/haldrix/private-folder";
    }
    const char* home = std::getenv("HOME");
    if (home != nullptr && home[0] == '/') {
        return std::string(home) + "/.cache/haldrix/private-folder";
    }
    return {};
}

// The folder the record names, when it is one of ours and still usable.
PrivateFolder RecordedFolder(const std::string& record) {
    if (!CheckTrustedFile(record).ok()) {
        return {{}, "no usable record"};
    }
    std::ifstream in(record, std::ios::binary);
    std::string path;
    std::getline(in, path);
    const std::string ours = "/tmp/haldrix-" + std::to_string(::geteuid()) + "-";
    if (path.rfind(ours, 0) != 0 || path.find('/', ours.size()) != std::string::npos) {
        return {{}, "no usable record"};
    }
    return OpenPrivateFolderAt(path);
}

// A private folder of our own making (mkdtemp under /tmp), its name kept in the cache folder so
// that every start of this user finds the same one; used when /tmp/haldrix-<uid> is unusable,
// as when another user made it first.
PrivateFolder OpenFallbackFolder() {
    const std::string record = FallbackRecordPath();
    if (record.empty()) {
        return {{}, "No cache folder (HOME) to keep a folder of our own in."};
    }
    if (PrivateFolder recorded = RecordedFolder(record); recorded.ok()) {
        return recorded;
    }
    std::string pattern = "/tmp/haldrix-" + std::to_string(::geteuid()) + "-XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr) {
        return {{}, Refused(pattern, std::strerror(errno))};
    }
    std::error_code ignored;
    std::filesystem::create_directories(std::filesystem::path(record).parent_path(), ignored);
    const std::string line = pattern + "\n";
    if (const Status kept = WriteFileAtomically(record, line.data(), line.size()); !kept.ok()) {
        ::rmdir(pattern.c_str());
        return {{}, "The name of a private folder cannot be kept in " + record + ": " + kept.error().message};
    }
    ::chmod(record.c_str(), 0600); // read back only when no other user may write it, whatever the umask
    return OpenPrivateFolderAt(pattern);
}

} // namespace

PrivateFolder OpenPrivateFolder() {
    PrivateFolder folder = OpenPrivateFolderAt(PrivateFolderPath());
    if (folder.ok() || UsesRuntimeFolder()) {
        return folder;
    }
    PrivateFolder own = OpenFallbackFolder();
    if (own.ok()) {
        return own;
    }
    return {{}, folder.error + " " + own.error};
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
