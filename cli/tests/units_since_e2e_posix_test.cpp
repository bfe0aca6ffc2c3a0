// units --since: a time that is no date or time of the calendar is refused as a usage error
// (exit 2) before the records are opened; one that is, is taken.
#include "cli/tests/cli_process.h"
#include "testsupport/scratch_folder.h"

#include <gtest/gtest.h>

namespace haldrix::cli {
namespace {

struct Since {
    const char* time;
    bool taken;
};

class UnitsSince : public ::testing::TestWithParam<Since> {
  protected:
    haldrix::testing::ScratchFolder scratch_{"units-since"};
};

TEST_P(UnitsSince, OnlyRealDatesAndTimesAreTaken) {
    const auto missing = (scratch_.path() / "none.db").string();
    const auto listed =
        testing::RunCli({"units", "--db", missing, "--since", GetParam().time}, scratch_.path());
    if (GetParam().taken) {
        // Taken: the records are opened next, and there are none.
        EXPECT_EQ(listed.code, 3) << listed.err;
        EXPECT_NE(listed.err.find("the records cannot be read"), std::string::npos) << listed.err;
    } else {
        EXPECT_EQ(listed.code, 2) << listed.err;
        EXPECT_NE(listed.err.find("--since: "), std::string::npos) << listed.err;
    }
}

INSTANTIATE_TEST_SUITE_P(Times, UnitsSince,
                         ::testing::Values(Since{"2026-02-30", false}, Since{"2026-12-16T25:00", false},
                                           Since{"2026-13-01", false}, Since{"2026-12-16T23:60", false},
                                           Since{"2026-12-16T23:59:60Z", false}, Since{"2026-00-10", false},
                                           Since{"2028-02-29", true}, Since{"2026-12-16T23:59:59.999Z", true},
                                           Since{"2026-12-16T00", true}, Since{"2026-12-16Z", true}),
                         [](const auto& test) {
                             std::string name = test.param.time;
                             for (char& c : name) {
                                 c = std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
                             }
                             return name;
                         });

} // namespace
} // namespace haldrix::cli
