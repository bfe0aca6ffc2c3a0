// The per-user private folder that holds the hand-off block and socket on POSIX.
//
// $XDG_RUNTIME_DIR/haldrix/ when XDG_RUNTIME_DIR names an absolute folder, else
// /tmp/haldrix-<uid>/. The folder is created with mode 0700 and used only when it is a real
// directory (no symbolic link is followed), owned by this user, with no group or other
// rights; otherwise it is refused with a sentence that says why. Without XDG_RUNTIME_DIR, a
// /tmp/haldrix-<uid> that cannot be used (another user made it first) does not stop the
// program: it then uses a folder of its own making, /tmp/haldrix-<uid>-XXXXXX (mkdtemp), whose
// name it keeps in $XDG_CACHE_HOME/haldrix/private-folder (~/.cache/...) so that every start of
// the user finds the same one. Windows keeps its named
// objects in the session's namespace and has no such folder (the functions fail there).
#pragma once

#include <string>

namespace haldrix::platform {

struct PrivateFolder {
    std::string path;  // without a trailing slash; empty when refused
    std::string error; // why it was refused
    bool ok() const { return !path.empty(); }
};

// Where the folder belongs for this user (it may not exist yet).
std::string PrivateFolderPath();

// Creates the folder at PrivateFolderPath() when missing and checks it (or the folder of our
// own making, as above).
PrivateFolder OpenPrivateFolder();

// The same for a given path; its parent must exist.
PrivateFolder OpenPrivateFolderAt(const std::string& path);

} // namespace haldrix::platform
