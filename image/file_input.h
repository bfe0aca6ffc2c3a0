// Shared pieces of the readers: opening a file for unbuffered reading, and read failures.
#pragma once

#include "image/image_files.h"

#include <cstdio>

namespace haldrix::detail {

// Owns a C stream; closes it on scope exit.
class InputFile {
  public:
    InputFile() = default;
    ~InputFile() {
        if (file_ != nullptr) {
            std::fclose(file_);
        }
    }
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;

    // Opens path for reading, without a stream buffer: the readers read in large blocks
    // straight into their own memory. Only a regular file is opened, without ever waiting
    // (platform/file_reading.h). On failure returns FileNotFound, NotRegularFile or IoError.
    ReadResult Open(const std::string& path);
    std::FILE* get() const { return file_; }

  private:
    std::FILE* file_ = nullptr;
};

// The result of a read failure on an open stream, with the system's reason.
ReadResult ReadFailure(int error);

// The readers on a stream opened by InputFile, read from its start; name is the file's
// name for the messages.
ReadResult ApplyHexStream(std::FILE* file, CodeImage& image, std::string_view name);
ReadResult ApplyBinStream(std::FILE* file, CodeImage& image, std::string_view name);
ReadResult ApplyElfStream(std::FILE* file, CodeImage& image, std::string_view name);

} // namespace haldrix::detail
