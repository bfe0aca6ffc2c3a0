// The records' files on POSIX: owner and mode read from the folder opened by the link rule,
// files made with openat(O_EXCL), the held file compared by device and inode.
#include "platform/link_rule.h"
#include "platform/records_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace haldrix::platform {
namespace {

std::string UserName(uid_t uid) {
    std::vector<char> buffer(16384);
    struct passwd entry {};
    struct passwd* found = nullptr;
    if (::getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr) {
        return std::string(found->pw_name) + ", uid " + std::to_string(uid);
    }
    return "uid " + std::to_string(uid);
}

std::string GroupName(gid_t gid) {
    std::vector<char> buffer(16384);
    struct group entry {};
    struct group* found = nullptr;
    if (::getgrgid_r(gid, &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr) {
        return found->gr_name;
    }
    return "gid " + std::to_string(gid);
}

std::string Mode(mode_t mode) {
    char text[8];
    std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(mode & 07777));
    return text;
}

// The named group's id when this user is one of its members.
Result<gid_t> MemberGroup(const std::string& name) {
    std::vector<char> buffer(65536);
    struct group entry {};
    struct group* found = nullptr;
    if (::getgrnam_r(name.c_str(), &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr) {
        return Fail("--db-group " + name + ": no such group");
    }
    const gid_t gid = found->gr_gid;
    if (gid == ::getegid()) {
        return gid;
    }
    const int count = ::getgroups(0, nullptr);
    std::vector<gid_t> groups(static_cast<std::size_t>(count > 0 ? count : 0));
    if (count > 0 && ::getgroups(count, groups.data()) == count) {
        for (const gid_t member : groups) {
            if (member == gid) {
                return gid;
            }
        }
    }
    return Fail("--db-group " + name + ": this user is not a member of the group");
}

// The id of the group that access names (this user must be a member), 0 when it names none.
Result<gid_t> AccessGroup(const RecordsAccess& access) {
    if (access.group.empty()) {
        return gid_t{0};
    }
    return MemberGroup(access.group);
}

// The file's owner and mode against the rule; the group, when named, resolved already.
Status CheckOwnerAndMode(const std::string& path, const struct stat& info, const gid_t* group) {
    if (!S_ISREG(info.st_mode)) {
        return Fail(path + ": not a regular file");
    }
    const bool shared = group != nullptr && info.st_gid == *group;
    if (info.st_uid != ::geteuid() && !shared) {
        return Fail(path + ": belongs to another user (" + UserName(info.st_uid) +
                    "); the records are opened only when they are the user's own");
    }
    if ((info.st_mode & S_IWOTH) != 0) {
        return Fail(path + ": every user may write it (mode " + Mode(info.st_mode) + ", owner " +
                    UserName(info.st_uid) + "); make it the user's own (chmod 600)");
    }
    if ((info.st_mode & S_IWGRP) != 0 && !shared) {
        return Fail(path + ": its group " + GroupName(info.st_gid) + " may write it (mode " +
                    Mode(info.st_mode) + ", owner " + UserName(info.st_uid) +
                    "); chmod g-w, or share the records with that group by --db-group");
    }
    return {};
}

} // namespace

Status CheckRecordsFile(const std::string& path, const RecordsAccess& access) {
    const Result<gid_t> gid = AccessGroup(access);
    if (!gid.ok()) {
        return gid.error();
    }
    const gid_t* group = access.group.empty() ? nullptr : &*gid;
    const Result<LinkRuleTarget> target = OpenByLinkRule(path);
    if (!target.ok()) {
        return Fail(path + ": " + target.error().message);
    }
    struct stat folder {};
    if (::fstat(target->folderFd(), &folder) != 0) {
        return Fail(path + ": " + std::strerror(errno));
    }
    if ((folder.st_mode & S_IWOTH) != 0 && (folder.st_mode & S_ISVTX) == 0) {
        return Fail(path + ": its folder " + target->folder() + " may be written by every user (mode " +
                    Mode(folder.st_mode) + ", owner " + UserName(folder.st_uid) +
                    ") without the sticky bit: anyone could put another file in the records' place");
    }
    struct stat info {};
    if (::fstatat(target->folderFd(), target->name().c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno == ENOENT) {
            return {};
        }
        return Fail(path + ": " + std::strerror(errno));
    }
    if (S_ISLNK(info.st_mode)) {
        return Fail(path + ": a symbolic link (the records are opened only as a file of their own)");
    }
    return CheckOwnerAndMode(path, info, group);
}

Result<bool> CreateRecordsFile(const std::string& path, const RecordsAccess& access) {
    const Result<gid_t> gid = AccessGroup(access);
    if (!gid.ok()) {
        return gid.error();
    }
    const Result<LinkRuleTarget> target = OpenByLinkRule(path);
    if (!target.ok()) {
        return Fail(path + ": " + target.error().message);
    }
    const int fd = ::openat(target->folderFd(), target->name().c_str(),
                            O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
    if (fd < 0) {
        if (errno == EEXIST) {
            return false;
        }
        return Fail(path + ": " + std::strerror(errno));
    }
    bool ok = true;
    if (!access.group.empty()) {
        ok = ::fchown(fd, static_cast<uid_t>(-1), *gid) == 0 && ::fchmod(fd, 0660) == 0;
    } else {
        ok = ::fchmod(fd, 0600) == 0;
    }
    const int error = errno;
    ::close(fd);
    if (!ok) {
        ::unlinkat(target->folderFd(), target->name().c_str(), 0);
        return Fail(path + ": " + std::strerror(error));
    }
    return true;
}

HeldRecordsFile::~HeldRecordsFile() {
    if (fd_ >= 0) {
        ::close(fd_);
    }
}

HeldRecordsFile::HeldRecordsFile(HeldRecordsFile&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

HeldRecordsFile& HeldRecordsFile::operator=(HeldRecordsFile&& other) noexcept {
    if (this != &other) {
        if (fd_ >= 0) {
            ::close(fd_);
        }
        fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
}

Result<HeldRecordsFile> HeldRecordsFile::Open(const std::string& path, const RecordsAccess& access) {
    const Result<gid_t> gid = AccessGroup(access);
    if (!gid.ok()) {
        return gid.error();
    }
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ELOOP) {
            return Fail(path + ": a symbolic link (the records are opened only as a file of their own)");
        }
        return Fail(path + ": " + std::strerror(errno));
    }
    HeldRecordsFile held(fd);
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        return Fail(path + ": " + std::strerror(errno));
    }
    if (Status owned = CheckOwnerAndMode(path, info, access.group.empty() ? nullptr : &*gid); !owned.ok()) {
        return owned.error();
    }
    return held;
}

Status HeldRecordsFile::StillAt(const std::string& path) const {
    if (fd_ < 0) {
        return {};
    }
    struct stat held {};
    if (::fstat(fd_, &held) != 0) {
        return Fail(path + ": " + std::strerror(errno));
    }
    struct stat named {};
    if (::stat(path.c_str(), &named) != 0) {
        if (errno == ENOENT) {
            return Fail(path + ": the file was deleted while the run had it open");
        }
        return Fail(path + ": " + std::strerror(errno));
    }
    if (named.st_dev != held.st_dev || named.st_ino != held.st_ino) {
        return Fail(path + ": another file is now in the place of the one that was opened");
    }
    if (held.st_nlink == 0) {
        return Fail(path + ": the file was deleted while the run had it open");
    }
    return {};
}

} // namespace haldrix::platform
