// The readers' scratch image and whole-file input.
#include "image/file_input.h"

#include <cerrno>
#include <cstring>

namespace haldrix::detail {

std::unique_ptr<CodeImage> MakeScratchImage(bool clearFirst) {
    auto scratch = std::make_unique_for_overwrite<CodeImage>();
    if (clearFirst) {
        scratch->fill(ErasedByte);
    } else {
        *scratch = CodeBuffer;
    }
    return scratch;
}

ReadResult ReadFailure(int error) {
    return {ReadStatus::IoError, error != 0 ? std::strerror(error) : "Read error"};
}

ReadResult InputFile::Open(const std::string& path) {
    errno = 0;
    file_ = std::fopen(path.c_str(), "rb");
    if (file_ != nullptr) {
        return {};
    }
    const int error = errno;
    if (error == ENOENT || error == ENOTDIR || path.empty()) {
        return {ReadStatus::FileNotFound, std::string(kFileNotFound)};
    }
    return ReadFailure(error);
}

} // namespace haldrix::detail
