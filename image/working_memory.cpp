// The working memory lent from the image region, with its heap stand-in.
#include "image/working_memory.h"

#include "image/image_files.h"
#include "platform/image_memory.h"

#include <new>

#if defined(__SANITIZE_ADDRESS__)
#define HALDRIX_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
// Clang reports the sanitizer through __has_feature. The test is nested because a compiler without
// that macro could not parse the call in the #elif line itself.
#define HALDRIX_ASAN 1
#endif
#endif
#if defined(HALDRIX_ASAN)
#include <sanitizer/asan_interface.h>
#endif

namespace haldrix::detail {
namespace {

// Lends fixed slots of the image region, each guarded by one atomic flag, and falls back to the
// heap when a slot is taken or too small. ScratchImage and TextSpace only choose the slot and
// size; WorkingMemory does the claiming and releasing. The assertion makes sure that a text of
// kHexFileSize bytes fits in the text slot.
static_assert(kTextOffset + kHexFileSize <= platform::kImageRegionSize);

std::atomic<bool> gScratchTaken{false};
std::atomic<bool> gTextTaken{false};

void UnpoisonBytes([[maybe_unused]] const void* data, [[maybe_unused]] std::size_t size) {
#if defined(HALDRIX_ASAN)
    ASAN_UNPOISON_MEMORY_REGION(data, size);
#endif
}

} // namespace

void PoisonBytes([[maybe_unused]] const void* data, [[maybe_unused]] std::size_t size) {
#if defined(HALDRIX_ASAN)
    ASAN_POISON_MEMORY_REGION(data, size);
#endif
}

WorkingMemory::WorkingMemory(std::size_t offset, std::size_t capacity, std::atomic<bool>& taken,
                             std::size_t size) {
    // The size is tested first, so a request that is too large never claims the flag. The exchange
    // returns the old value, so of two threads only the one that saw false gets the slot.
    if (size <= capacity && !taken.exchange(true, std::memory_order_acquire)) {
        slot_ = &taken;
        capacity_ = capacity;
        data_ = platform::ImageRegion() + offset;
        // Poisoning the whole slot and then opening just size bytes lets AddressSanitizer catch an
        // overrun that stays inside the slot.
        PoisonBytes(data_, capacity_);
        UnpoisonBytes(data_, size);
    } else {
        heap_ = std::make_unique_for_overwrite<std::byte[]>(size);
        data_ = heap_.get();
    }
}

WorkingMemory::~WorkingMemory() {
    if (slot_ != nullptr) {
        // Must come before the flag is cleared: afterwards a new holder may own these bytes, and
        // poisoning would hit its memory.
        PoisonBytes(data_, capacity_);
        slot_->store(false, std::memory_order_release);
    }
}

ScratchImage::ScratchImage(bool clearFirst)
    : memory_(kScratchOffset, CodeBufferSize + kGap, gScratchTaken, sizeof(CodeImage)),
      image_(new (memory_.data()) CodeImage) {
    if (clearFirst) {
        image_->fill(ErasedByte);
    } else {
        *image_ = CodeBuffer;
    }
}

TextSpace::TextSpace(std::size_t size)
    : memory_(kTextOffset, platform::kImageRegionSize - kTextOffset, gTextTaken, size) {}

} // namespace haldrix::detail
