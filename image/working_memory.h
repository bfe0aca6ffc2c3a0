// Where the code buffer and the readers' and writers' working memory live: the process's
// image region (platform/image_memory.h), one huge page where the system allows.
//
//   [0, 256 KiB)        the code buffer
//   [260 KiB, 516 KiB)  the scratch image of a read
//   [520 KiB, 2 MiB)    file text: a reader's block or the text a writer builds
//
// The 4 KiB gaps stay unused, so that an overrun is caught under AddressSanitizer as it was
// when each piece had its own allocation. A scratch image or text space is lent to one user
// at a time; a second user at the same moment (another thread, or a read inside a read) is
// given heap memory instead, so no two ever share.
#pragma once

#include "image/code_buffer.h"

#include <atomic>
#include <cstddef>
#include <memory>

namespace haldrix::detail {

inline constexpr std::size_t kGap = 4096;
inline constexpr std::size_t kScratchOffset = CodeBufferSize + kGap;
inline constexpr std::size_t kTextOffset = kScratchOffset + CodeBufferSize + kGap;

// Marks [data, data + size) as not to be touched (only under AddressSanitizer).
void PoisonBytes(const void* data, std::size_t size);

// A piece of working memory: a slot of the region, or heap memory when the slot is taken.
class WorkingMemory {
  public:
    WorkingMemory(std::size_t offset, std::size_t capacity, std::atomic<bool>& taken, std::size_t size);
    ~WorkingMemory();
    WorkingMemory(const WorkingMemory&) = delete;
    WorkingMemory& operator=(const WorkingMemory&) = delete;

    std::byte* data() const { return data_; }

  private:
    std::atomic<bool>* slot_ = nullptr; // the slot held, or nullptr for heap memory
    std::size_t capacity_ = 0;
    std::unique_ptr<std::byte[]> heap_;
    std::byte* data_ = nullptr;
};

// The reader's private image: all 0xFF, or a copy of CodeBuffer when clearFirst is false.
class ScratchImage {
  public:
    explicit ScratchImage(bool clearFirst);
    CodeImage& operator*() const { return *image_; }
    CodeImage* operator->() const { return image_; }

  private:
    WorkingMemory memory_;
    CodeImage* image_;
};

// size bytes for file text, contents unspecified.
class TextSpace {
  public:
    explicit TextSpace(std::size_t size);
    char* data() const { return reinterpret_cast<char*>(memory_.data()); }

  private:
    WorkingMemory memory_;
};

} // namespace haldrix::detail
