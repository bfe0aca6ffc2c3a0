// Opening a file that the user named as firmware, for reading.
//
// Only a regular file is opened. A FIFO, socket, device or folder is refused before it is
// opened (opening a device can act on it, opening a FIFO can wait for a writer forever),
// and once more on the open handle, which is opened so that it never waits, should the
// name have been replaced in between. The stream has no buffer of its own: the readers
// read in large blocks straight into their memory.
#pragma once

#include <cstdio>
#include <string>

namespace haldrix::platform {

enum class OpenForReadingStatus {
    Ok,
    NotFound,   // nothing at the path (or a folder on the way is missing)
    NotRegular, // something is there, but not a regular file
    Failed,     // the system refused; error holds its reason code
};

struct OpenedForReading {
    std::FILE* file = nullptr; // owned by the caller, closed with fclose
    OpenForReadingStatus status = OpenForReadingStatus::Failed;
    int error = 0; // errno value where status is Failed
};

OpenedForReading OpenRegularFileForReading(const std::string& path);

// True when anything (a file of any kind or a folder) is at path, links followed.
bool PathExists(const std::string& path);

} // namespace haldrix::platform
