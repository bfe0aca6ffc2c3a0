// Serial number plans: the words, the places refused in an image, and stamping.
#include "production/serial_numbers.h"
#include "testsupport/scratch_folder.h"

#include <gtest/gtest.h>

namespace haldrix::production {
namespace {

// The refusal's message; empty when the call succeeded.
template <typename T> std::string Refusal(const Result<T>& result) {
    return result.ok() ? std::string() : result.error().message;
}

// A text for ParseSerialPlan with the plan it must give. A plan written without LAST here takes
// the default of SerialPlan itself, so the rows also hold the parser's default to the type's.
struct PlanRow {
    const char* name;
    const char* text;
    std::optional<SerialPlan> plan; // nothing: refused
    const char* errorHas;
};

void PrintTo(const PlanRow& row, std::ostream* out) {
    *out << row.name;
}

class SerialPlans : public ::testing::TestWithParam<PlanRow> {};

TEST_P(SerialPlans, Parse) {
    const PlanRow& row = GetParam();
    const auto plan = ParseSerialPlan(row.text);
    // Stops the test on a mismatch, since the lines below read the plan or the error without
    // asking again.
    ASSERT_EQ(plan.ok(), row.plan.has_value()) << (plan.ok() ? "" : plan.error().message);
    if (plan.ok()) {
        EXPECT_EQ(plan->address, row.plan->address);
        EXPECT_EQ(plan->first, row.plan->first);
        EXPECT_EQ(plan->step, row.plan->step);
        EXPECT_EQ(plan->last, row.plan->last);
    } else {
        EXPECT_NE(plan.error().message.find(row.errorHas), std::string::npos) << plan.error().message;
    }
}

// Decimal and hexadecimal may be mixed within one plan, as in 16:0x10:5. LAST may equal FIRST,
// which leaves a single serial, but not lie below it. An empty part is refused, not taken as left
// out: 1:2:3: fails on its LAST. ff:1 shows that hexadecimal needs its 0x.
INSTANTIATE_TEST_SUITE_P(
    Rows, SerialPlans,
    ::testing::Values(PlanRow{"AddressAndFirst", "0x3FF00:1000", SerialPlan{0x3FF00, 1000, 1}, ""},
                      PlanRow{"WithStep", "16:0x10:5", SerialPlan{16, 16, 5}, ""},
                      PlanRow{"Largest", "0:0xFFFFFFFF:4294967295", SerialPlan{0, 0xFFFFFFFF, 0xFFFFFFFF},
                              ""},
                      PlanRow{"NoFirst", "0x100", std::nullopt, "ADDR:FIRST"},
                      PlanRow{"WithLast", "4:2:3:0x20", SerialPlan{4, 2, 3, 0x20}, ""},
                      PlanRow{"LastIsFirst", "4:7:1:7", SerialPlan{4, 7, 1, 7}, ""},
                      PlanRow{"LastBelowFirst", "4:7:1:6", std::nullopt, "LAST is below FIRST"},
                      PlanRow{"FiveParts", "1:2:3:4:5", std::nullopt, "ADDR:FIRST"},
                      PlanRow{"EmptyLast", "1:2:3:", std::nullopt, "LAST is not"},
                      PlanRow{"EmptyFirst", "0x100:", std::nullopt, "FIRST is not"},
                      PlanRow{"Over32Bits", "0:4294967296", std::nullopt, "FIRST is not"},
                      PlanRow{"Negative", "0:-1", std::nullopt, "FIRST is not"},
                      PlanRow{"HexWithoutPrefix", "ff:1", std::nullopt, "ADDR is not"},
                      PlanRow{"StepZero", "0:1:0", std::nullopt, "STEP must not be 0"}),
    [](const auto& row) { return std::string(row.param.name); });

TEST(SerialPlace, RefusedOutsideUnalignedOrOverDataUnlessOverwriting) {
    // Static, because an image of 0x40000 bytes is large for the stack. The fill sets each byte,
    // so nothing from earlier use remains.
    static CodeImage image;
    image.fill(ErasedByte);
    image[0x1001] = 0x00;
    // The highest place allowed: 0x3FFFC to 0x3FFFF are the image's last four bytes.
    EXPECT_EQ(Refusal(CheckSerialPlace({0x3FFFC, 1, 1}, image, false)), "");
    EXPECT_NE(Refusal(CheckSerialPlace({0x40000, 1, 1}, image, false)).find("outside the image"),
              std::string::npos);
    // In 32 bits 0xFFFFFFFF + 4 is 3, which would pass for an end inside the image.
    EXPECT_FALSE(CheckSerialPlace({0xFFFFFFFF, 1, 1}, image, true).ok()); // no wrap-around
    EXPECT_NE(Refusal(CheckSerialPlace({0x102, 1, 1}, image, false)).find("not a multiple of 4"),
              std::string::npos);
    // The refusal names 0x1001, the byte that holds data, not the plan's address 0x1000. With
    // overwriting asked for, the same place is taken.
    EXPECT_NE(Refusal(CheckSerialPlace({0x1000, 1, 1}, image, false)).find("0x1001"), std::string::npos);
    EXPECT_TRUE(CheckSerialPlace({0x1000, 1, 1}, image, true).ok());
}

TEST(SerialPlace, StampsLittleEndianAndTouchesNothingElse) {
    static CodeImage image;
    image.fill(ErasedByte);
    // Writes 0x20 to 0x23, lowest byte first. The bytes on both sides, 0x1F and 0x24, are looked
    // at too, so a write that is too wide or shifted shows.
    StampSerial(image, 0x20, 0x12345678);
    EXPECT_EQ(image[0x1F], 0xFF);
    EXPECT_EQ(image[0x20], 0x78);
    EXPECT_EQ(image[0x21], 0x56);
    EXPECT_EQ(image[0x22], 0x34);
    EXPECT_EQ(image[0x23], 0x12);
    EXPECT_EQ(image[0x24], 0xFF);
}

} // namespace
} // namespace haldrix::production
