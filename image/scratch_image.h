// A reader's private image, filled from the file before it replaces the caller's image whole.
#pragma once

#include "image/code_buffer.h"

#include <memory>

namespace haldrix::detail {

// All 0xFF, or a copy of current when clearFirst is false. One 256 KiB block per read.
inline std::unique_ptr<CodeImage> NewScratchImage(bool clearFirst, const CodeImage& current) {
    auto image = std::make_unique_for_overwrite<CodeImage>();
    if (clearFirst) {
        image->fill(ErasedByte);
    } else {
        *image = current;
    }
    return image;
}

} // namespace haldrix::detail
