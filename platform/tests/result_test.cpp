// Result and Status: a value or the error that stopped it, never both.
#include "platform/result.h"

#include <gtest/gtest.h>
#include <memory>
#include <string>

namespace haldrix {
namespace {

Result<int> Half(int n) {
    // Compared with 0, not 1: -3 % 2 is -1 in C++, so negative odd numbers are refused too.
    if (n % 2 != 0) {
        return Fail(std::to_string(n) + " is odd");
    }
    return n / 2;
}

TEST(Result, HoldsTheValueOrTheError) {
    const Result<int> even = Half(8);
    ASSERT_TRUE(even.ok());
    EXPECT_TRUE(static_cast<bool>(even));
    EXPECT_EQ(*even, 4);

    const Result<int> odd = Half(7);
    ASSERT_FALSE(odd.ok());
    EXPECT_FALSE(static_cast<bool>(odd));
    EXPECT_EQ(odd.error().message, "7 is odd");
}

TEST(Result, MovesAValueThatCannotBeCopied) {
    Result<std::unique_ptr<std::string>> made = std::make_unique<std::string>("kept");
    ASSERT_TRUE(made.ok());
    EXPECT_EQ(made->get()->size(), 4u);
    // value() is called on an rvalue so that the pointer can be moved out; a unique_ptr has no
    // copy to give.
    std::unique_ptr<std::string> taken = std::move(made).value();
    EXPECT_EQ(*taken, "kept");
}

TEST(Result, StatusIsOkUnlessGivenAnError) {
    const Status done;
    EXPECT_TRUE(done.ok());
    const Status refused = Fail("Permission denied");
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error().message, "Permission denied");
}

TEST(ResultDeathTest, TakingTheWrongSideStops) {
    // Each statement runs in a child process, which must die; the empty pattern accepts whatever
    // it prints. Half(3) holds an error, Half(2) a value, and a default Status no error.
    EXPECT_DEATH((void)Half(3).value(), "");
    EXPECT_DEATH((void)Half(2).error(), "");
    EXPECT_DEATH((void)Status().error(), "");
}

} // namespace
} // namespace haldrix
