// A code image's erase and randomise operations.
#include "image/code_buffer.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <memory>

namespace haldrix {
namespace {

bool AllBytes(const CodeImage& code, std::uint8_t value) {
    return std::all_of(code.begin(), code.end(), [value](auto b) { return b == value; });
}

TEST(CodeImage, StartsZeroThenEraseAndRandomise) {
    static_assert(CodeBufferSize == 262144 && CodeBufferBase == 0);
    const OwnedCodeImage owned = NewCodeImage(); // as a program makes its own
    CodeImage& code = *owned;
    EXPECT_TRUE(AllBytes(code, 0x00)); // nothing fills it when made
    Randomise(code);
    const CodeImage first = code;
    Randomise(code);
    EXPECT_NE(first, code);
    Erase(code);
    EXPECT_TRUE(AllBytes(code, 0xFF));
}

} // namespace
} // namespace haldrix
