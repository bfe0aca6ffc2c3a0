// Shared pieces of the readers: the scratch image and reading a file whole.
#pragma once

#include "image/image_files.h"

#include <cstdio>
#include <memory>

namespace haldrix::detail {

// The reader's private image: all 0xFF, or a copy of CodeBuffer when clearFirst is false.
std::unique_ptr<CodeImage> MakeScratchImage(bool clearFirst);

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

    // Opens path for reading; on failure returns FileNotFound or IoError.
    ReadResult Open(const std::string& path);
    std::FILE* get() const { return file_; }

  private:
    std::FILE* file_ = nullptr;
};

// The result of a read failure on an open stream, with the system's reason.
ReadResult ReadFailure(int error);

} // namespace haldrix::detail
