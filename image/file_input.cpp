// Opening a file for the readers, and their failure results.
#include "image/file_input.h"

#include "platform/file_reading.h"

#include <cerrno>
#include <cstring>

namespace haldrix::detail {

ReadResult ReadFailure(int error) {
    // Zero means no reason is known, as when ApplyHexBlocks turns a negative piece error into 0;
    // strerror(0) would not describe a failure.
    return {ReadStatus::IoError, error != 0 ? std::strerror(error) : "Read error"};
}

ReadResult InputFile::Open(const std::string& path) {
    const platform::OpenedForReading opened = platform::OpenRegularFileForReading(path);
    // Call Open once per object: a second call would overwrite the pointer without closing the
    // first stream.
    file_ = opened.file;
    switch (opened.status) {
    case platform::OpenForReadingStatus::Ok:
        return {};
    case platform::OpenForReadingStatus::NotFound:
        return {ReadStatus::FileNotFound, std::string(kFileNotFound)};
    case platform::OpenForReadingStatus::NotRegular:
        return {ReadStatus::NotRegularFile, std::string(kNotRegularFile)};
    case platform::OpenForReadingStatus::Failed:
        // Shares the return after the switch, which alone passes on the system's error number.
        break;
    }
    return ReadFailure(opened.error);
}

} // namespace haldrix::detail
