// The terminal progress line of haldrix-cli write.
#include "cli/device_command.h"

#include <gtest/gtest.h>
#include <string>

namespace haldrix::cli {
namespace {

// Checks the text FormatProgress makes from a position, a maximum and the seconds passed. One of
// the bar's 20 cells stands for 5 %, and the rate and time left appear only when time has passed
// and something was written.
struct ProgressCase {
    const char* name;
    std::int64_t position;
    std::int64_t maximum;
    double seconds;
    const char* line;
};

class ProgressLine : public ::testing::TestWithParam<ProgressCase> {};

TEST_P(ProgressLine, Formats) {
    const ProgressCase& c = GetParam();
    EXPECT_EQ(FormatProgress(c.position, c.maximum, c.seconds), c.line);
}

// A quarter in 30 s is 64 KiB / 30 = 2.1 KiB/s, and the other three quarters need 90 s, shown as
// 1:30. A maximum of 0 counts as complete, which avoids dividing by it.
INSTANTIATE_TEST_SUITE_P(
    Rows, ProgressLine,
    ::testing::Values(
        ProgressCase{"Start", 0, 262144, 0.0, "[....................]   0%"},
        ProgressCase{"HalfAfterOneSecond", 131072, 262144, 1.0,
                     "[##########..........]  50%    128.0 KiB/s  0:01 left"},
        ProgressCase{"QuarterAfterHalfAMinute", 65536, 262144, 30.0,
                     "[#####...............]  25%      2.1 KiB/s  1:30 left"},
        ProgressCase{"Done", 262144, 262144, 2.0, "[####################] 100%    128.0 KiB/s  0:00 left"},
        ProgressCase{"PastTheEndIsClampedToAll", 300000, 262144, 0.0, "[####################] 100%"},
        ProgressCase{"NegativeIsNothing", -5, 262144, 1.0, "[....................]   0%"},
        ProgressCase{"NothingToWriteIsAll", 5, 0, 0.0, "[####################] 100%"}),
    [](const ::testing::TestParamInfo<ProgressCase>& row) { return std::string(row.param.name); });

} // namespace
} // namespace haldrix::cli
