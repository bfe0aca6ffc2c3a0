// The terminal progress line of haldrix-cli write.
#include "cli/device_command.h"
#include "testsupport/row_names.h"

#include <gtest/gtest.h>

namespace haldrix::cli {
namespace {

struct ProgressCase {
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

INSTANTIATE_TEST_SUITE_P(
    Rows, ProgressLine,
    ::testing::Values(
        ProgressCase{0, 262144, 0.0, "[....................]   0%"},
        ProgressCase{131072, 262144, 1.0, "[##########..........]  50%    128.0 KiB/s  0:01 left"},
        ProgressCase{65536, 262144, 30.0, "[#####...............]  25%      2.1 KiB/s  1:30 left"},
        ProgressCase{262144, 262144, 2.0, "[####################] 100%    128.0 KiB/s  0:00 left"},
        ProgressCase{300000, 262144, 0.0, "[####################] 100%"}, // clamped
        ProgressCase{-5, 262144, 1.0, "[....................]   0%"},
        ProgressCase{5, 0, 0.0, "[####################] 100%"}),
    testsupport::RowNumber{});

} // namespace
} // namespace haldrix::cli
