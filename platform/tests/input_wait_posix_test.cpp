// Waiting for input on a pipe: nothing there is a timeout, a byte or the writer's end is ready.
#include "platform/input_wait.h"

#include <gtest/gtest.h>
#include <unistd.h>

namespace haldrix::platform {
namespace {

TEST(InputWait, APipeIsReadyWithABlockOrItsEnd) {
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    std::FILE* reading = fdopen(ends[0], "r");
    ASSERT_NE(reading, nullptr);
    ReadUnbuffered(reading);
    EXPECT_FALSE(WaitForInput(reading, std::chrono::milliseconds(10)));
    ASSERT_EQ(write(ends[1], "ab", 2), 2);
    EXPECT_TRUE(WaitForInput(reading, std::chrono::milliseconds(10)));
    EXPECT_EQ(std::fgetc(reading), 'a');
    EXPECT_TRUE(WaitForInput(reading, std::chrono::milliseconds(10)))
        << "unbuffered: the b is still the pipe's";
    EXPECT_EQ(std::fgetc(reading), 'b');
    EXPECT_FALSE(WaitForInput(reading, std::chrono::milliseconds(10)));
    close(ends[1]);
    EXPECT_TRUE(WaitForInput(reading, std::chrono::milliseconds(10))) << "the end of the input";
    EXPECT_EQ(std::fgetc(reading), EOF);
    std::fclose(reading);
}

} // namespace
} // namespace haldrix::platform
