// Test names for table rows: "Row0", "Row1", ... by position in the table. Rows that hold
// pointers or strings would otherwise be named by their bytes, which change from run to
// run, so a test listed in one run could not be found by name in the next.
#pragma once

#include <gtest/gtest.h>
#include <string>

namespace testsupport {

struct RowNumber {
    template <class Param> std::string operator()(const ::testing::TestParamInfo<Param>& info) const {
        return "Row" + std::to_string(info.index);
    }
};

} // namespace testsupport
