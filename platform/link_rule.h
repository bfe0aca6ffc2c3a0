// The link rule of every file the programs create, replace or append to (saves, logs, state,
// databases, the simulator's flash file).
//
// The path is opened part by part from the root (or the current folder), each folder part
// without following a link on the way (openat with O_NOFOLLOW). A part that is a symbolic
// link is followed only where the kernel's protected_symlinks rule would let this user follow
// it as the last part of a path: outside a sticky folder that everyone may write (/tmp)
// always, inside one only a link of this user or of the folder's owner. So neither a planted
// link in place of the file (/tmp/x.csv -> /etc/victim) nor one in place of a folder
// (/tmp/u2etc -> /etc, then /tmp/u2etc/passwd) leads a write elsewhere, whether the system
// enforces that rule itself or not.
//
// Windows has no such shared folders: the path is taken as it stands there.
#pragma once

#include "platform/result.h"

#include <string>

namespace haldrix::platform {

// The folder that holds the file, opened by the rule, and the file's name in it; the name is
// not a symbolic link when this is made (the links of the last part are resolved too). Owns
// the folder's descriptor (POSIX; -1 on Windows, where folder is the path's folder text).
class LinkRuleTarget {
  public:
    LinkRuleTarget() = default;
    LinkRuleTarget(int folderFd, std::string folder, std::string name)
        : fd_(folderFd), folder_(std::move(folder)), name_(std::move(name)) {}
    ~LinkRuleTarget();
    LinkRuleTarget(LinkRuleTarget&& other) noexcept;
    LinkRuleTarget& operator=(LinkRuleTarget&& other) noexcept;
    LinkRuleTarget(const LinkRuleTarget&) = delete;
    LinkRuleTarget& operator=(const LinkRuleTarget&) = delete;

    int folderFd() const { return fd_; }
    const std::string& folder() const { return folder_; } // the folder's path, links resolved
    const std::string& name() const { return name_; }
    std::string path() const; // folder and name joined

  private:
    int fd_ = -1;
    std::string folder_;
    std::string name_;
};

// Opens the folder of path by the rule above. A failure names the link that must not be
// followed, or gives the system's reason (a missing folder, a loop).
Result<LinkRuleTarget> OpenByLinkRule(const std::string& path);

// The path with its links resolved by the rule, for a writer that opens files by path itself
// (a database library): a failure where OpenByLinkRule fails.
Result<std::string> CheckPathByLinkRule(const std::string& path);

// Whether a file of settings may be read: found by the rule above, a regular file of this user
// or of root, and writable by neither its group nor others (so no other user can have put the
// lines in it). A failure says why; on Windows every file passes.
Status CheckTrustedFile(const std::string& path);

} // namespace haldrix::platform
