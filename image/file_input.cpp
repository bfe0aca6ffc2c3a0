// Opening a file for the readers, and their failure results.
#include "image/file_input.h"

#include <cerrno>
#include <cstring>

namespace haldrix::detail {

ReadResult ReadFailure(int error) {
    return {ReadStatus::IoError, error != 0 ? std::strerror(error) : "Read error"};
}

ReadResult InputFile::Open(const std::string& path) {
    errno = 0;
    file_ = std::fopen(path.c_str(), "rb");
    if (file_ != nullptr) {
        std::setvbuf(file_, nullptr, _IONBF, 0);
        return {};
    }
    const int error = errno;
    if (error == ENOENT || error == ENOTDIR || path.empty()) {
        return {ReadStatus::FileNotFound, std::string(kFileNotFound)};
    }
    return ReadFailure(error);
}

} // namespace haldrix::detail
