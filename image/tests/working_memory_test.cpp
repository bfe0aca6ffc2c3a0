// The working memory lent from the image region: never shared by two users at once.
#include "image/image_files.h"
#include "image/working_memory.h"
#include "platform/image_memory.h"

#include <algorithm>
#include <cstring>
#include <gtest/gtest.h>

namespace haldrix::detail {
namespace {

// Holds several scratch images and text spaces at once and checks that their bytes are apart from
// each other and from CodeBuffer. Overlap treats both ranges as half-open, so blocks that merely
// touch do not count: [0, 4) and [4, 8) fail its second comparison. The order of construction
// decides which user gets a slot of the region and which gets heap memory.
bool Overlap(const void* a, std::size_t aSize, const void* b, std::size_t bSize) {
    const auto* x = static_cast<const std::byte*>(a);
    const auto* y = static_cast<const std::byte*>(b);
    return x < y + bSize && y < x + aSize;
}

TEST(WorkingMemory, TwoUsersAtOnceNeverShare) {
    const ScratchImage outer(true);
    {
        const ScratchImage inner(false); // a read inside a read
        EXPECT_FALSE(Overlap(&*outer, CodeBufferSize, &*inner, CodeBufferSize));
        EXPECT_FALSE(Overlap(&CodeBuffer, CodeBufferSize, &*inner, CodeBufferSize));
        EXPECT_TRUE(*inner == CodeBuffer);
    }
    const TextSpace text(kHexFileSize);
    // The first text space still holds the text slot, so this one comes from the heap though its
    // size would fit.
    const TextSpace second(kHexFileSize);
    const TextSpace tooLarge(platform::kImageRegionSize); // more than the region holds
    EXPECT_FALSE(Overlap(text.data(), kHexFileSize, second.data(), kHexFileSize));
    for (const char* piece : {text.data(), second.data(), tooLarge.data()}) {
        EXPECT_FALSE(Overlap(piece, kHexFileSize, &*outer, CodeBufferSize));
        EXPECT_FALSE(Overlap(piece, kHexFileSize, &CodeBuffer, CodeBufferSize));
    }
    // Writes every byte of the largest piece; the outer image was cleared to ErasedByte and must
    // still be so afterwards.
    std::memset(tooLarge.data(), 0x5A, platform::kImageRegionSize);
    EXPECT_TRUE(std::all_of(outer->begin(), outer->end(), [](auto b) { return b == ErasedByte; }));
}

} // namespace
} // namespace haldrix::detail
