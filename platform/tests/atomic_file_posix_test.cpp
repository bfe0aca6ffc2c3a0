// Which files a save replaces on POSIX: a table of targets (plain files, links, devices,
// pipes, sockets, files of other users, hard links, links in shared sticky folders), each
// with the outcome a user expects, run as root and, where it matters, as an ordinary user.
#include "platform/atomic_file.h"
#include "testsupport/scratch_folder.h"

#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <grp.h>
#include <gtest/gtest.h>
#include <iterator>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using haldrix::platform::WriteFileAtomically;

// Runs WriteFileAtomically over a table of save targets and checks both its answer and what is
// left on disk. For a row, the test makes a fresh folder, lets setup build the files as root,
// saves through SaveAs, compares the refusal reason and then lets check inspect the folder. SaveAs
// changes user only in a child process, so setup and check keep root's rights. The numeric ids
// serve as owners directly and also appear in the expected messages.
constexpr uid_t kOtherUser = 4711;
constexpr uid_t kThirdUser = 4712;
constexpr gid_t kSharedGroup = 4800;
// The two texts differ in content and length, so Read can tell a replaced file from an untouched
// one.
const std::string kOld = "old contents";
const std::string kNew = "new contents, longer than the old";

std::string Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void Write(const std::string& path, const std::string& bytes, mode_t mode = 0644) {
    // The temporary stream is closed at the end of this statement, before the mode is set. The
    // separate chmod gives the exact mode whatever the umask is.
    std::ofstream(path, std::ios::binary) << bytes;
    ::chmod(path.c_str(), mode);
}

struct stat LStat(const std::string& path) {
    // lstat describes a link itself, not its target. If the path is missing, the zeroed struct
    // stays and the file type checks on it fail.
    struct stat info {};
    ::lstat(path.c_str(), &info);
    return info;
}

// A scratch folder that everyone may enter.
class Folder {
  public:
    // Rows that save as an ordinary user need to pass through this folder, which belongs to root.
    Folder() { ::chmod(path_.c_str(), 0755); }
    std::string operator/(const std::string& name) const { return path_ + "/" + name; }
    const std::string& path() const { return path_; }

  private:
    // Must stay declared before path_, whose initialiser reads it.
    haldrix::testing::ScratchFolder scratch_{"save"};
    std::string path_ = scratch_.path().string();
};

// A sub-folder with the given owner and mode, and a link in it to target, owned by linkOwner.
std::string LinkIn(const Folder& folder, uid_t folderOwner, mode_t folderMode, uid_t linkOwner,
                   const std::string& target) {
    const std::string sub = folder / "shared";
    ::mkdir(sub.c_str(), 0755);
    // The link is named fw.hex even when target is a folder. lchown changes the owner of the link
    // and leaves its target alone, and a group of -1 means the group is unchanged. A relative
    // target is resolved from the sub-folder, not from the scratch folder.
    const std::string link = sub + "/fw.hex";
    ::symlink(target.c_str(), link.c_str());
    ::lchown(link.c_str(), linkOwner, static_cast<gid_t>(-1));
    ::chown(sub.c_str(), folderOwner, static_cast<gid_t>(-1));
    ::chmod(sub.c_str(), folderMode);
    return link;
}

// One row of the table. The function pointers accept only lambdas without captures, so whatever
// setup and check share must come from the folder or the constants above.
struct SaveTarget {
    const char* name;
    uid_t saver;                         // 0: this process (root); else a child process with this uid
    // An empty path from setup means that the row cannot be built here, and the test is skipped.
    std::string (*setup)(const Folder&); // makes the files; gives the path the user names
    bool saved;
    const char* reasonPart; // part of the reason when refused
    void (*check)(const Folder&);
};

const SaveTarget kTargets[] = {
    {"RegularFileKeepsMode", 0,
     [](const Folder& f) {
         Write(f / "fw.hex", kOld, 0640);
         return f / "fw.hex";
     },
     true, "",
     [](const Folder& f) {
         EXPECT_EQ(Read(f / "fw.hex"), kNew);
         // The mask drops the file type bits and keeps the permissions with the set-id and sticky
         // bits.
         EXPECT_EQ(LStat(f / "fw.hex").st_mode & 07777, 0640U);
     }},
    {"MissingFileIsCreated", 0, [](const Folder& f) { return f / "fw.hex"; }, true, "",
     [](const Folder& f) { EXPECT_EQ(Read(f / "fw.hex"), kNew); }},
    {"DeviceThroughLinkIsRefused", 0,
     [](const Folder& f) {
         // A null device of our own stands for /dev/null: a fault replaces only this copy.
         if (::mknod((f / "null").c_str(), S_IFCHR | 0666, makedev(1, 3)) != 0) {
             // Creating a device node can be forbidden even to root, for example in a container.
             return std::string();
         }
         ::symlink((f / "null").c_str(), (f / "fw.hex").c_str());
         return f / "fw.hex";
     },
     false, "is not a regular file (a character device)",
     [](const Folder& f) {
         // Both must survive: neither the device nor the link to it may have been replaced by a
         // regular file.
         EXPECT_TRUE(S_ISCHR(LStat(f / "null").st_mode));
         EXPECT_TRUE(S_ISLNK(LStat(f / "fw.hex").st_mode));
     }},
    {"FifoIsRefusedAtOnce", 0,
     [](const Folder& f) {
         ::mkfifo((f / "fw.hex").c_str(), 0644);
         // Opening a pipe that has no other end can block, so a save that opened it plainly would
         // hang here instead of failing.
         return f / "fw.hex";
     },
     false, "is not a regular file (a named pipe)",
     [](const Folder& f) { EXPECT_TRUE(S_ISFIFO(LStat(f / "fw.hex").st_mode)); }},
    {"SocketIsRefused", 0,
     [](const Folder& f) {
         sockaddr_un address{};
         address.sun_family = AF_UNIX;
         // At most one byte less than the array is copied into the zeroed address, so the path
         // stays terminated. bind makes the socket file, which remains after the descriptor is
         // closed.
         std::strncpy(address.sun_path, (f / "fw.hex").c_str(), sizeof address.sun_path - 1);
         const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
         ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
         ::close(fd);
         return f / "fw.hex";
     },
     false, "is not a regular file (a socket)",
     [](const Folder& f) { EXPECT_TRUE(S_ISSOCK(LStat(f / "fw.hex").st_mode)); }},
    {"FileOfAnotherUserKeepsOwnerGroupAndMode", 0,
     [](const Folder& f) {
         Write(f / "fw.hex", kOld, 0664);
         ::chown((f / "fw.hex").c_str(), kOtherUser, kSharedGroup);
         ::chmod((f / "fw.hex").c_str(), 02664); // set-group-id survives the change of owner
         return f / "fw.hex";
     },
     true, "",
     [](const Folder& f) {
         const struct stat info = LStat(f / "fw.hex");
         EXPECT_EQ(Read(f / "fw.hex"), kNew);
         EXPECT_EQ(info.st_uid, kOtherUser);
         EXPECT_EQ(info.st_gid, kSharedGroup);
         // 02664 includes the set-group-id bit, so restoring only the 0777 part would fail here.
         EXPECT_EQ(info.st_mode & 07777, 02664U);
     }},
    {"HardLinkReplacesOnlyTheNamedFile", 0,
     [](const Folder& f) {
         Write(f / "fw.hex", kOld);
         ::link((f / "fw.hex").c_str(), (f / "other-name.hex").c_str());
         return f / "fw.hex";
     },
     true, "",
     [](const Folder& f) {
         EXPECT_EQ(Read(f / "fw.hex"), kNew);
         // The save puts a new file under the one name. The other name keeps the old file with its
         // old bytes, and the new file has a link count of 1.
         EXPECT_EQ(Read(f / "other-name.hex"), kOld);
         EXPECT_EQ(LStat(f / "fw.hex").st_nlink, 1U);
     }},
    {"LinkOfAnotherUserInStickyFolderIsNotFollowed", 0,
     [](const Folder& f) {
         Write(f / "victim", kOld);
         // The saver is root and root owns the folder, while uid 4711 owns the link, so the link
         // belongs to neither of them.
         return LinkIn(f, 0, 01777, kOtherUser, f / "victim");
     },
     false, "is a symbolic link of another user (uid 4711) in a shared folder",
     [](const Folder& f) {
         EXPECT_EQ(Read(f / "victim"), kOld);
         EXPECT_TRUE(S_ISLNK(LStat(f / "shared/fw.hex").st_mode));
     }},
    {"OwnLinkInStickyFolderIsFollowed", 0,
     [](const Folder& f) {
         Write(f / "victim", kOld);
         // Here uid 4711 owns the folder, and the link belongs to the saver, which is enough for
         // it to be followed.
         return LinkIn(f, kOtherUser, 01777, 0, f / "victim");
     },
     true, "",
     [](const Folder& f) {
         EXPECT_EQ(Read(f / "victim"), kNew);
         // The link itself stays in place; only the file it points to is replaced.
         EXPECT_TRUE(S_ISLNK(LStat(f / "shared/fw.hex").st_mode));
     }},
    {"FolderOwnersLinkInStickyFolderIsFollowed", 0,
     [](const Folder& f) {
         Write(f / "victim", kOld);
         // The link belongs to the folder's owner, not to the saver. Its relative target leads
         // from shared back up to victim.
         return LinkIn(f, kOtherUser, 01777, kOtherUser, "../victim");
     },
     true, "", [](const Folder& f) { EXPECT_EQ(Read(f / "victim"), kNew); }},
    {"FolderLinkOfAnotherUserInStickyFolderIsNotFollowed", 0,
     [](const Folder& f) {
         // /tmp/u2etc -> /etc, planted by another user: the save of /tmp/u2etc/fw.hex stops there.
         ::mkdir((f / "etc").c_str(), 0755);
         Write(f / "etc/fw.hex", kOld);
         LinkIn(f, 0, 01777, kOtherUser, f / "etc");
         // The link is a folder on the way to the file, not the last part of the path, so checking
         // only the last part would miss it.
         return f / "shared/fw.hex/fw.hex";
     },
     false, "shared/fw.hex is a symbolic link of another user (uid 4711) in a shared folder",
     [](const Folder& f) {
         EXPECT_EQ(Read(f / "etc/fw.hex"), kOld);
         // The one entry is fw.hex itself; a second would be a leftover of the refused save.
         EXPECT_EQ(std::distance(fs::directory_iterator(f / "etc"), {}), 1) << "a temporary file was left";
     }},
    {"OwnFolderLinkInStickyFolderIsFollowed", 0,
     [](const Folder& f) {
         ::mkdir((f / "etc").c_str(), 0755);
         ::mkdir((f / "etc/sub").c_str(), 0755);
         LinkIn(f, kOtherUser, 01777, 0, f / "etc");
         // shared/fw.hex leads to etc, and sub/.. returns to etc, so the save creates etc/fw.hex,
         // which did not exist before.
         return f / "shared/fw.hex/sub/../fw.hex";
     },
     true, "", [](const Folder& f) { EXPECT_EQ(Read(f / "etc/fw.hex"), kNew); }},
    {"LinkOfAnotherUserInPlainFolderIsFollowed", 0,
     [](const Folder& f) {
         Write(f / "victim", kOld);
         // Mode 0777 lacks the sticky bit. The link is followed although its owner, uid 4712, is
         // neither the saver nor the folder's owner.
         return LinkIn(f, kOtherUser, 0777, kThirdUser, f / "victim");
     },
     true, "", [](const Folder& f) { EXPECT_EQ(Read(f / "victim"), kNew); }},
    {"SharedFileOfAnotherUserIsRefusedForAnOrdinaryUser", kOtherUser,
     [](const Folder& f) {
         ::chmod(f.path().c_str(), 0777);
         // The folder is open to everyone and the saver's group may write the file, so permissions
         // alone would allow a save. Replacing the file would change its owner, though, and an
         // ordinary user cannot give a file to uid 4712.
         Write(f / "fw.hex", kOld, 0664);
         ::chown((f / "fw.hex").c_str(), kThirdUser, kSharedGroup);
         return f / "fw.hex";
     },
     false, "belongs to uid 4712 and group 4800",
     [](const Folder& f) {
         const struct stat info = LStat(f / "fw.hex");
         EXPECT_EQ(Read(f / "fw.hex"), kOld);
         EXPECT_EQ(info.st_uid, kThirdUser);
         EXPECT_EQ(std::distance(fs::directory_iterator(f.path()), {}), 1) << "a temporary file was left";
     }},
    {"OwnFileOfSharedGroupKeepsTheGroupForAnOrdinaryUser", kOtherUser,
     [](const Folder& f) {
         ::chmod(f.path().c_str(), 0777);
         // The saver owns this file and is a member of its group, so the replacement can be given
         // the same owner and group without root.
         Write(f / "fw.hex", kOld, 0660);
         ::chown((f / "fw.hex").c_str(), kOtherUser, kSharedGroup);
         return f / "fw.hex";
     },
     true, "",
     [](const Folder& f) {
         const struct stat info = LStat(f / "fw.hex");
         EXPECT_EQ(Read(f / "fw.hex"), kNew);
         EXPECT_EQ(info.st_uid, kOtherUser);
         EXPECT_EQ(info.st_gid, kSharedGroup);
         EXPECT_EQ(info.st_mode & 07777, 0660U);
     }},
};

// Saves as this process, or as the given ordinary user (member of the shared group) in a
// child process; gives the reason, or "" on success.
std::string SaveAs(uid_t saver, const std::string& path) {
    if (saver == 0) {
        const auto result = WriteFileAtomically(path, kNew.data(), kNew.size());
        return result.ok() ? std::string() : result.error().message;
    }
    int pipeFds[2];
    if (::pipe(pipeFds) != 0) {
        return "no pipe";
    }
    // The change of user cannot be undone by the process that makes it, so it happens in a child
    // and the test process stays root.
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(pipeFds[0]);
        const gid_t groups[] = {kSharedGroup};
        // The groups must be set before the user id: once setresuid has dropped root, the process
        // may no longer change them.
        if (::setgroups(1, groups) != 0 || ::setresgid(kSharedGroup, kSharedGroup, kSharedGroup) != 0 ||
            ::setresuid(saver, saver, saver) != 0) {
            // _exit skips the exit handlers and buffered output that the child inherited from the
            // test process.
            _exit(2);
        }
        const auto result = WriteFileAtomically(path, kNew.data(), kNew.size());
        const std::string text = result.ok() ? std::string() : result.error().message;
        [[maybe_unused]] const auto written = ::write(pipeFds[1], text.data(), text.size());
        _exit(0);
    }
    ::close(pipeFds[1]);
    std::string text;
    char buffer[512];
    // The parent has closed its own write end, so read reports the end once the child exits.
    // Reading comes before waitpid because a child blocked on a full pipe would never exit.
    for (ssize_t n; (n = ::read(pipeFds[0], buffer, sizeof buffer)) > 0;) {
        text.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(pipeFds[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    // A child that crashed or exited with 2 gives this text instead of "", so it cannot pass for a
    // successful save.
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? text : "the child could not become the user";
}

class SaveTargetTest : public ::testing::TestWithParam<std::size_t> {};

TEST_P(SaveTargetTest, ReplacesOnlyWhatTheUserMayReplace) {
    // The parameter is an index into kTargets.
    const SaveTarget& row = kTargets[GetParam()];
    SCOPED_TRACE(row.name);
    if (::geteuid() != 0) {
        GTEST_SKIP() << "the rows make files of other users, which needs root";
    }
    Folder folder;
    const std::string path = row.setup(folder);
    if (path.empty()) {
        GTEST_SKIP() << "this system does not let the test make a device node";
    }
    const std::string reason = SaveAs(row.saver, path);
    if (row.saved) {
        EXPECT_EQ(reason, "");
    } else {
        // A save that wrongly succeeds gives an empty reason, in which the expected part is not
        // found, so the row fails.
        EXPECT_NE(reason.find(row.reasonPart), std::string::npos) << reason;
    }
    // Runs even when the reason was wrong, since the EXPECT macros do not end the test.
    row.check(folder);
}

// The end of Range is exclusive and comes from the table's size, so a new row is picked up without
// a change here.
INSTANTIATE_TEST_SUITE_P(Targets, SaveTargetTest, ::testing::Range<std::size_t>(0, std::size(kTargets)),
                         [](const auto& row) { return std::string(kTargets[row.param].name); });

} // namespace
