// The code buffer's start state and its erase and randomise operations.
#include "image/code_buffer.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace haldrix {
namespace {

bool AllBytes(std::uint8_t value) {
    return std::all_of(CodeBuffer.begin(), CodeBuffer.end(), [value](auto b) { return b == value; });
}

TEST(CodeBuffer, StartsZeroThenEraseAndRandomise) {
    static_assert(CodeBufferSize == 262144 && CodeBufferBase == 0);
    EXPECT_TRUE(AllBytes(0x00)); // nothing fills it at start-up
    RandomiseCodeBuffer();
    const CodeImage first = CodeBuffer;
    RandomiseCodeBuffer();
    EXPECT_NE(first, CodeBuffer);
    EraseCodeBuffer();
    EXPECT_TRUE(AllBytes(0xFF));
}

} // namespace
} // namespace haldrix
