// The readers' scratch image and whole-file input.
#include "image/file_input.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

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

ReadResult ReadTextUntilNul(const std::string& path, FileText& text) {
    InputFile file;
    if (auto opened = file.Open(path); !opened.ok()) {
        return opened;
    }
    // The size of a regular file lets one read take it all; other files grow the buffer.
    std::error_code ec;
    std::size_t capacity = 64 * 1024;
    const std::filesystem::path fsPath(path);
    if (std::filesystem::is_regular_file(fsPath, ec)) {
        const auto size = std::filesystem::file_size(fsPath, ec);
        if (!ec) {
            capacity = static_cast<std::size_t>(size) + 1;
        }
    }
    auto bytes = std::make_unique_for_overwrite<char[]>(capacity);
    std::size_t size = 0;
    for (;;) {
        if (size == capacity) {
            capacity *= 2;
            auto larger = std::make_unique_for_overwrite<char[]>(capacity);
            std::memcpy(larger.get(), bytes.get(), size);
            bytes = std::move(larger);
        }
        errno = 0;
        const std::size_t wanted = capacity - size;
        const std::size_t got = std::fread(bytes.get() + size, 1, wanted, file.get());
        if (const void* nul = std::memchr(bytes.get() + size, 0, got)) {
            size = static_cast<std::size_t>(static_cast<const char*>(nul) - bytes.get());
            break;
        }
        size += got;
        if (got < wanted) { // end of file or a read error
            if (std::ferror(file.get())) {
                return ReadFailure(errno);
            }
            break;
        }
    }
    text.bytes = std::move(bytes);
    text.size = size;
    return {};
}

} // namespace haldrix::detail
