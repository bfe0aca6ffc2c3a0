// Replacing a file in one step.
//
// WriteFileAtomically writes the new contents to a temporary file in the target's folder
// and renames it over the target only when every byte was written, flushed to the disk and
// the file closed; on POSIX the folder is flushed after the rename too, so a power loss
// leaves either the old file or the new one. A failure at any step (missing folder,
// read-only or directory target, full disk) leaves any previous file exactly as it was,
// removes the temporary file and returns the reason; only an I/O error while flushing the
// folder after the rename is reported with the new file in place. A read-only target is
// refused even where the system would let a rename replace it, so a file the user
// protected is never overwritten.
//
// Only regular files are replaced: a device, named pipe or socket found at the path (or at
// the end of its links) is refused and left alone. The path goes by the link rule of
// platform/link_rule.h, folder parts included: a symbolic link is followed where the kernel's
// protected_symlinks rule would follow it for this user (in a sticky folder that everyone may
// write, such as /tmp, only a link of the user or of the folder's owner); the file it names
// is replaced and the link stays. The new file keeps the old file's permissions, owner and
// group; where this user cannot give a file that owner and group, the save is refused with the
// reason. A file with
// several hard links is replaced under the name given only: the other names keep the old
// contents, as with any editor that saves through a new file.
#pragma once

#include "platform/result.h"

#include <cstddef>
#include <string>

namespace haldrix::platform {

// A failure's message is the system's text.
Status WriteFileAtomically(const std::string& path, const void* data, std::size_t size);

} // namespace haldrix::platform
