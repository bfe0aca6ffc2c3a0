// The link rule on POSIX: the path opened part by part with openat and O_NOFOLLOW.
#include "platform/link_rule.h"

#include <cerrno>
#include <cstring>
#include <deque>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace haldrix::platform {

// Walks a path one part at a time while holding a descriptor on the folder reached so far, so each
// lookup starts from that folder and not from the path's text. OpenByLinkRule keeps a queue of
// parts still to visit and puts a link's target at its front. A link in a sticky, world-writable
// folder is followed only when this user or the folder's owner owns it. The outcome is a folder
// descriptor plus a last name; CheckPathByLinkRule keeps just its text, and CheckTrustedFile goes
// on to check type, owner and mode through the descriptor.
LinkRuleTarget::~LinkRuleTarget() {
    if (fd_ >= 0) {
        ::close(fd_);
    }
}

LinkRuleTarget::LinkRuleTarget(LinkRuleTarget&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), folder_(std::move(other.folder_)), name_(std::move(other.name_)) {}

LinkRuleTarget& LinkRuleTarget::operator=(LinkRuleTarget&& other) noexcept {
    // Without this test a self-move would close the descriptor and then keep its dead number.
    if (this != &other) {
        if (fd_ >= 0) {
            ::close(fd_);
        }
        fd_ = std::exchange(other.fd_, -1);
        folder_ = std::move(other.folder_);
        name_ = std::move(other.name_);
    }
    return *this;
}

std::string LinkRuleTarget::path() const {
    if (folder_.empty()) {
        return name_;
    }
    // The root already ends in a slash: "/" and "etc" give "/etc", not "//etc".
    return folder_ == "/" ? "/" + name_ : folder_ + "/" + name_;
}

namespace {

// Counted over the whole walk, so a cycle such as a link to itself ends with ELOOP at the 41st
// link.
constexpr int kMaxLinks = 40;

// Owns the descriptor of the folder reached so far.
class Folder {
  public:
    explicit Folder(int fd) : fd_(fd) {}
    ~Folder() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    Folder(const Folder&) = delete;
    Folder& operator=(const Folder&) = delete;
    int get() const { return fd_; }
    // The old descriptor is closed here, so a folder opened relative to it must be opened before
    // the call.
    void reset(int fd) {
        if (fd_ >= 0) {
            ::close(fd_);
        }
        fd_ = fd;
    }
    int release() { return std::exchange(fd_, -1); }

  private:
    int fd_;
};

// The parts of a path in order; empty and "." parts left out.
void PushParts(std::deque<std::string>& parts, const std::string& path) {
    // Collected apart and then put in front, so a link's target is walked before what followed the
    // link: with "c" waiting, "a//./b" makes the queue a, b, c. A ".." stays in, because its
    // meaning depends on the links before it.
    std::deque<std::string> added;
    std::size_t at = 0;
    while (at <= path.size()) {
        std::size_t end = path.find('/', at);
        if (end == std::string::npos) {
            end = path.size();
        }
        std::string part = path.substr(at, end - at);
        if (!part.empty() && part != ".") {
            added.push_back(std::move(part));
        }
        at = end + 1;
    }
    parts.insert(parts.begin(), added.begin(), added.end());
}

int OpenRoot(bool absolute) {
    // O_PATH gives a descriptor that serves as a starting point for the *at calls without needing
    // read permission on the folder.
    return ::open(absolute ? "/" : ".", O_PATH | O_DIRECTORY | O_CLOEXEC);
}

std::string Join(const std::string& folder, const std::string& part) {
    if (folder.empty()) {
        return part;
    }
    return folder == "/" ? "/" + part : folder + "/" + part;
}

// The folder text one level up (".." kept where the text cannot go up).
std::string Up(const std::string& folder) {
    if (folder == "/") {
        return folder;
    }
    const auto slash = folder.rfind('/');
    const std::string last = slash == std::string::npos ? folder : folder.substr(slash + 1);
    // Nothing is left to cut off here, so the text grows instead: "" becomes "./..", and that
    // becomes "./../..".
    if (folder.empty() || folder == "." || last == "..") {
        return Join(folder.empty() ? "." : folder, "..");
    }
    if (slash == std::string::npos) {
        return ".";
    }
    return slash == 0 ? "/" : folder.substr(0, slash);
}

// Whether this user may follow a link with the given owner that lies in the folder fd.
bool MayFollow(int folderFd, uid_t linkOwner, bool& known) {
    struct stat info {};
    // A failed fstat is reported through known, so the caller can tell a system error from a
    // refusal.
    known = ::fstat(folderFd, &info) == 0;
    if (!known) {
        return false;
    }
    // Both bits are needed: mode 1777 counts as shared, 0777 and 1755 do not.
    const bool shared = (info.st_mode & S_ISVTX) != 0 && (info.st_mode & S_IWOTH) != 0;
    return !shared || linkOwner == ::geteuid() || linkOwner == info.st_uid;
}

// The system's reason alone, as the writers report it (their callers name the path).
Error SystemFailure(const std::string&, int error) {
    return Fail(std::strerror(error));
}

} // namespace

Result<LinkRuleTarget> OpenByLinkRule(const std::string& path) {
    if (path.empty()) {
        return Fail(std::strerror(ENOENT));
    }
    std::deque<std::string> parts;
    PushParts(parts, path);
    // Paths such as "/" or "./" name only a folder and leave no file name to return.
    if (parts.empty()) {
        return Fail(std::strerror(EISDIR));
    }
    Folder folder(OpenRoot(path.front() == '/'));
    std::string folderText = path.front() == '/' ? "/" : "";
    if (folder.get() < 0) {
        return SystemFailure(path, errno);
    }
    int links = 0;
    while (!parts.empty()) {
        const std::string part = parts.front();
        parts.pop_front();
        if (part == "..") {
            // The system finds the parent of the folder really reached, which after a followed
            // link can differ from the parent in the given text.
            const int up = ::openat(folder.get(), "..", O_PATH | O_DIRECTORY | O_CLOEXEC);
            if (up < 0) {
                return SystemFailure(path, errno);
            }
            folder.reset(up);
            folderText = Up(folderText);
            continue;
        }
        const bool last = parts.empty();
        struct stat info {};
        if (::fstatat(folder.get(), part.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
            // Only the last part may be missing. A link to a missing file also ends here, with the
            // target's folder and name.
            if (errno == ENOENT && last) {
                return LinkRuleTarget(folder.release(), folderText, part); // a new file
            }
            return SystemFailure(Join(folderText, part), errno);
        }
        if (S_ISLNK(info.st_mode)) {
            bool known = false;
            if (!MayFollow(folder.get(), info.st_uid, known)) {
                if (!known) {
                    return SystemFailure(folderText, errno);
                }
                return Fail(Join(folderText, part) + " is a symbolic link of another user (uid " +
                            std::to_string(info.st_uid) + ") in a shared folder; it is not followed");
            }
            if (++links > kMaxLinks) {
                return SystemFailure(path, ELOOP);
            }
            // One byte more than the reported size makes a cut visible: for a 5-byte target the
            // buffer is 6, and a read of 6 means the link grew. Links that report size 0 get 256
            // bytes.
            std::string target(static_cast<std::size_t>(info.st_size > 0 ? info.st_size : 255) + 1, '\0');
            const ssize_t length = ::readlinkat(folder.get(), part.c_str(), target.data(), target.size());
            if (length < 0) {
                return SystemFailure(Join(folderText, part), errno);
            }
            if (static_cast<std::size_t>(length) >= target.size()) {
                // Each new try counts towards kMaxLinks, so a link that keeps changing cannot hold
                // the loop forever.
                parts.push_front(part); // the link changed while it was read: read it again
                continue;
            }
            target.resize(static_cast<std::size_t>(length));
            if (target.empty()) {
                return SystemFailure(Join(folderText, part), ENOENT);
            }
            // A relative target needs no move, since folder is still the one that holds the link.
            if (target.front() == '/') {
                folder.reset(OpenRoot(true));
                folderText = "/";
                if (folder.get() < 0) {
                    return SystemFailure(path, errno);
                }
            }
            PushParts(parts, target);
            if (parts.empty()) {
                return Fail(std::strerror(EISDIR)); // a link to the root
            }
            continue;
        }
        if (last) {
            // The last part is not opened and may be of any type; release() hands the descriptor
            // over so that Folder does not close it.
            return LinkRuleTarget(folder.release(), folderText, part);
        }
        // If the part was replaced by a link after fstatat, O_NOFOLLOW makes this open fail
        // instead of following it.
        const int next = ::openat(folder.get(), part.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (next < 0) {
            return SystemFailure(Join(folderText, part), errno == ELOOP ? ELOOP : errno);
        }
        folder.reset(next);
        folderText = Join(folderText, part);
    }
    // Reached only when the walk ends on "..", as in "a/..", which names a folder.
    return Fail(std::strerror(EISDIR));
}

Result<std::string> CheckPathByLinkRule(const std::string& path) {
    Result<LinkRuleTarget> target = OpenByLinkRule(path);
    if (!target.ok()) {
        return target.error();
    }
    return target->path();
}

Status CheckTrustedFile(const std::string& path) {
    Result<LinkRuleTarget> target = OpenByLinkRule(path);
    if (!target.ok()) {
        return target.error();
    }
    struct stat info {};
    // A missing last name, which OpenByLinkRule accepts as a new file, fails here.
    if (::fstatat(target->folderFd(), target->name().c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
        return SystemFailure(target->path(), errno);
    }
    if (!S_ISREG(info.st_mode)) {
        return Fail(target->path() + " is not a regular file");
    }
    if (info.st_uid != ::geteuid() && info.st_uid != 0) {
        return Fail(target->path() + " belongs to another user (uid " + std::to_string(info.st_uid) + ")");
    }
    // Mode 0644 passes; 0664 and 0646 do not.
    if ((info.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
        return Fail(target->path() + " may be written by other users");
    }
    return {};
}

} // namespace haldrix::platform
