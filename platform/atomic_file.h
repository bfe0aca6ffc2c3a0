// Replacing a file in one step, and the case rule of file names on this system.
//
// WriteFileAtomically writes the new contents to a temporary file in the target's folder
// and renames it over the target only when every byte was written and the file closed.
// A failure at any step (missing folder, read-only or directory target, full disk)
// leaves any previous file exactly as it was, removes the temporary file and returns the
// system's reason. A read-only target is refused even where the system would let a
// rename replace it, so a file the user protected is never overwritten. A symbolic link
// is followed: the file it names is replaced and the link stays.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace haldrix::platform {

struct FileWriteResult {
    bool ok = true;
    std::string reason; // the system's text, empty on success
};

FileWriteResult WriteFileAtomically(const std::string& path, const void* data, std::size_t size);

// The path as the program keeps it: unchanged where file names are case-sensitive,
// upper-cased (in the system's code page) where they are not.
std::string SystemPathCase(std::string_view path);

} // namespace haldrix::platform
