// The files that hold a user's production records (a database and its journals, the CSV
// copy, the spool of outcomes): the user's own, and still the file that was opened.
//
// CheckRecordsFile refuses a file (when it is there) that is not a regular file, that belongs
// to another user, or that others may write (its group only when that is the group the user
// named to share the records with), and a folder that every user may write without the
// sticky bit (anyone could put another file in its place). With a group, a file of another
// member of that group is accepted when it has the group. Each refusal names the file, and
// its owner where that is the reason. CreateRecordsFile makes a missing file empty with mode
// 0600 (0660 and the group when one is named), whatever the umask.
//
// HeldRecordsFile keeps the file open so that later checks can tell whether the path still
// names it (same device and inode) and whether it was deleted (no links left).
//
// Windows: a user's files are kept from other users by the folders' access lists (the
// user's profile), not by modes; every check passes there and a file is created as the
// system creates it.
#pragma once

#include "platform/result.h"

#include <cstdint>
#include <string>

namespace haldrix::platform {

struct RecordsAccess {
    std::string group; // the group the records are shared with (--db-group); empty: the user alone
};

Status CheckRecordsFile(const std::string& path, const RecordsAccess& access);

// Creates the file when it is missing; true when this call made it.
Result<bool> CreateRecordsFile(const std::string& path, const RecordsAccess& access);

class HeldRecordsFile {
  public:
    HeldRecordsFile() = default;
    ~HeldRecordsFile();
    HeldRecordsFile(HeldRecordsFile&& other) noexcept;
    HeldRecordsFile& operator=(HeldRecordsFile&& other) noexcept;
    HeldRecordsFile(const HeldRecordsFile&) = delete;
    HeldRecordsFile& operator=(const HeldRecordsFile&) = delete;

    // Opens the regular file at path (never waiting, no link followed at its end) and checks
    // the opened file's owner and mode as CheckRecordsFile does, so that a file put in the
    // place of the checked one in between is refused too.
    static Result<HeldRecordsFile> Open(const std::string& path, const RecordsAccess& access);

    // Whether path still names the held file and it was not deleted; the reason when not.
    Status StillAt(const std::string& path) const;

  private:
    explicit HeldRecordsFile(int fd) : fd_(fd) {}
    int fd_ = -1;
};

} // namespace haldrix::platform
